/*
 * Implements multichannel short-time analysis and overlap-add resynthesis around the half-bin real
 * FFT. configure() sizes the FFT and the rings, setHop() designs both windows and finds their
 * peaks, and clear() resets the state. Per frame, pushInput and advanceInput fill the input ring.
 * analyseChannel then transforms the newest window into that channel's slice of `spectra`.
 * synthesiseChannel adds the windowed inverse into the output ring, and takeOutputSample divides
 * by the accumulated window gain before advanceOutput clears consumed slots.
 */
#include "OverlapAddTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double seriesTermFloor = 1e-4;
// Cleared and emptied gain slots hold this value instead of 0, so a slot that no frame reached is
// not divided by zero.
constexpr float emptySlotGain = 1e-30f;

/** Longest window, in hops, whose Kaiser design is taken literally; beyond it the Bessel
    series of the shape factor would overflow a double and take ages to sum. */
constexpr double longestDesignedOverlap = 256.0;
/** A skew of +-1 folds the whole window onto one edge. */
constexpr double largestSkew = 0.99;

// Maps [-1, 1] onto itself with both ends fixed. The window centre moves to where the unwarped x
// equals -skew, so skew 0.5 puts the peak a quarter of the way in.
double warpBySkew (double x, double skew) { return (x + skew) / (x * skew + 1.0); }

void multiplyInto (const float* __restrict window, const float* __restrict source,
                   float* __restrict destination, std::uint64_t count)
{
    for (std::uint64_t k = 0; k < count; ++k)
        destination[k] = window[k] * source[k];
}

void multiplyNegatedInto (const float* __restrict window, const float* __restrict source,
                          float* __restrict destination, std::uint64_t count)
{
    for (std::uint64_t k = 0; k < count; ++k)
        destination[k] = -(window[k] * source[k]);
}

void multiplyAddInto (const float* __restrict window, const float* __restrict source,
                      float* __restrict destination, std::uint64_t count)
{
    for (std::uint64_t k = 0; k < count; ++k)
        destination[k] += window[k] * source[k];
}

void multiplyNegatedAddInto (const float* __restrict window, const float* __restrict source,
                             float* __restrict destination, std::uint64_t count)
{
    for (std::uint64_t k = 0; k < count; ++k)
        destination[k] += -window[k] * source[k];
}

void addGain (const float* __restrict analysis, const float* __restrict synthesis, float scale,
              float* __restrict gain, std::uint64_t count)
{
    for (std::uint64_t k = 0; k < count; ++k)
        gain[k] += analysis[k] * synthesis[k] * scale;
}

/** Ring positions of the window's indices [from, to) run unbroken up to the next wrap point;
    returns the end of that stretch. */
std::uint64_t stretchEnd (std::uint64_t from, std::uint64_t to, std::uint64_t ringStart,
                          std::uint64_t ringLength)
{
    const std::uint64_t position = ringStart + from;
    if (position < ringLength)
        return std::min (to, ringLength - ringStart);
    return to;
}

std::uint64_t wrapped (std::uint64_t position, std::uint64_t ringLength)
{
    return position < ringLength ? position : position - ringLength;
}
} // namespace

// Sums ((x/2)^k / k!)^2, each term being the previous one times x^2 / (4 k^2). The floor is
// absolute, so large arguments need more terms; x = 0 returns 1.
double besselI0 (double x)
{
    double sum = 0.0;
    double term = 1.0;
    for (double k = 1.0; term > seriesTermFloor; k += 1.0)
    {
        sum += term;
        if (std::isinf (sum))
            return sum; // an overflowing series would never fall below the floor
        term = term * (x * x / ((k * 4.0) * k));
    }
    return sum;
}

// Rounds x up to multiple * power, where power is a power of two (16 or more unless x is below 16)
// and multiple is at most 8 and never 7, so the odd factor is 1, 3 or 5. For x = 300, power
// doubles 16, 32, 64 and multiple is 5, giving 320. For x = 97, multiple 7 becomes 8, giving 128.
std::uint64_t nextFastSize (std::uint64_t x)
{
    if (x == 0)
        return 0;

    std::uint64_t power = 1;
    while (power < x && power < 16)
        power *= 2;
    while (power <= (x - 1) / 8) // 8 x power < x, without overflow
        power *= 2;

    std::uint64_t multiple = (x - 1) / power + 1;
    if (multiple == 7)
        multiple = 8;
    return multiple * power;
}

double kaiserBeta (std::uint64_t windowLength, std::uint64_t hop)
{
    const double overlap = std::min (static_cast<double> (windowLength)
                                         / static_cast<double> (std::max<std::uint64_t> (hop, 1)),
                                     longestDesignedOverlap);
    double shape = 8.0 / ((overlap + 3.0) * (overlap + 3.0)) + overlap
                   + 0.25 * std::max (0.0, 3.0 - overlap);
    shape = std::max (shape, 2.0);
    return pi * std::sqrt (shape * shape * 0.25 - 1.0);
}

OverlapAddTransform::OverlapAddTransform() { realFft.resize (0); }

void OverlapAddTransform::configure (std::uint64_t analysisChannelCount,
                                     std::uint64_t synthesisChannelCount,
                                     std::uint64_t windowSamples, std::uint64_t hop)
{
    analysisChannels = analysisChannelCount;
    synthesisChannels = synthesisChannelCount;
    windowLength = windowSamples;

    // quarterWindow is a quarter of the window rounded up, so four times its fast size holds a
    // whole window. For 1200 samples: 300, then 320, so fftSize is 1280 with 640 bins.
    const std::uint64_t quarterWindow = ((windowSamples + 1) / 2 + 1) / 2;
    fftSize = 4 * nextFastSize (quarterWindow);
    realFft.resize (fftSize);
    binCount = fftSize / 2;
    // The hop + 1 spare samples are what analyseChannel's samplesBack may reach into the past.
    inputRingLength = windowSamples + hop + 1;

    inputRing.samples.resize (analysisChannels * inputRingLength);
    outputRing.samples.resize (synthesisChannels * windowLength);
    outputRing.windowGain.resize (windowLength);
    spectra.resize (std::max (analysisChannels, synthesisChannels) * binCount);
    frameBuffer.resize (fftSize);
    analysisWindow.resize (windowLength);
    synthesisWindow.resize (windowLength);
}

void OverlapAddTransform::setHop (std::uint64_t hop, WindowShape shape, float skew)
{
    hopSamples = hop;
    // A hop of 0 would make the window infinitely long relative to it; the design treats it
    // as 1, the caller's hop stays as given.
    const std::uint64_t designHop = std::max<std::uint64_t> (hop, 1);
    // std::clamp passes NaN through unchanged, so NaN is taken as no skew.
    const double safeSkew = std::isnan (skew) ? 0.0
                                              : std::clamp (static_cast<double> (skew),
                                                            -largestSkew, largestSkew);

    designRawWindow (shape, safeSkew, designHop);

    // An unskewed window is shared by analysis and synthesis. A skewed analysis window is the
    // synthesis window reversed, so their peaks sit at mirrored positions.
    if (safeSkew == 0.0)
    {
        normaliseResidueClasses (designHop);
        analysisWindow = synthesisWindow;
    }
    else
    {
        for (std::uint64_t i = 0; i < windowLength; ++i)
            analysisWindow[i] = synthesisWindow[windowLength - 1 - i];
    }

    findPeakIndices();
}

// Writes the unnormalised shape with value 1 where the warped x is 0. For an odd length, x = (2i +
// 1)/n - 1 is symmetric. An even Kaiser window starts at -1 and an even Gaussian one ends at +1.
void OverlapAddTransform::designRawWindow (WindowShape shape, double skew, std::uint64_t designHop)
{
    const std::uint64_t n = windowLength;
    const auto length = static_cast<double> (n);
    const bool oddLength = n % 2 == 1;

    if (shape == WindowShape::kaiser)
    {
        const double beta = kaiserBeta (n, designHop);
        const double edgeScale = 1.0 / besselI0 (beta);
        for (std::uint64_t i = 0; i < n; ++i)
        {
            double x = (2.0 * static_cast<double> (i) + (oddLength ? 1.0 : 0.0)) * (1.0 / length) - 1.0;
            x = warpBySkew (x, skew);
            const double value = edgeScale * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - x * x)));
            synthesisWindow[i] = static_cast<float> (value);
        }
        return;
    }

    const double width = 0.3 / std::sqrt (length / static_cast<double> (designHop));
    const double k = 0.0625 / (width * width);
    const auto gaussian = [k] (double x) { return std::exp (-k * x * x); };
    // Weight a makes the value at x = +-1 equal g(1) - a (g(3) + g(1)) = 0, so the window ends at
    // zero. The denominator is the same expression at x = 0, which scales the peak to 1.
    const double a = gaussian (1.0) / (gaussian (3.0) + gaussian (1.0));
    const double denominator = gaussian (0.0) - 2.0 * a * gaussian (2.0);
    for (std::uint64_t i = 0; i < n; ++i)
    {
        const double position = oddLength ? 2.0 * static_cast<double> (i) + 1.0
                                          : 2.0 * static_cast<double> (i) + 2.0;
        const double x = warpBySkew (position / length - 1.0, skew);
        const double value = (gaussian (x) - a * (gaussian (x + 2.0) + gaussian (x - 2.0))) / denominator;
        synthesisWindow[i] = static_cast<float> (value);
    }
}

// Frames a hop apart put samples of one residue class on the same output position, so after this
// scaling the squares over the frames covering any position add to 1.
void OverlapAddTransform::normaliseResidueClasses (std::uint64_t designHop)
{
    const std::uint64_t classes = std::min (designHop, windowLength);
    for (std::uint64_t j = 0; j < classes; ++j)
    {
        double sumOfSquares = 0.0;
        for (std::uint64_t i = j; i < windowLength; i += designHop)
            sumOfSquares += synthesisWindow[i] * synthesisWindow[i];
        if (! (sumOfSquares > 0.0))
            continue; // an all-zero class has nothing to scale
        const double scale = 1.0 / std::sqrt (sumOfSquares);
        for (std::uint64_t i = j; i < windowLength; i += designHop)
            synthesisWindow[i] = static_cast<float> (synthesisWindow[i] * scale);
    }
}

// A tie with the middle keeps the middle; otherwise the first strictly larger maximum wins.
void OverlapAddTransform::findPeakIndices()
{
    analysisPeakIndex = windowLength / 2;
    synthesisPeakIndex = windowLength / 2;
    for (std::uint64_t i = 0; i < windowLength; ++i)
    {
        if (analysisWindow[i] > analysisWindow[analysisPeakIndex])
            analysisPeakIndex = i;
        if (synthesisWindow[i] > synthesisWindow[synthesisPeakIndex])
            synthesisPeakIndex = i;
    }
}

// Resets the rings and spectra, then stands in for frames before the start. It accumulates one
// frame's gain at read position 0, folds it back hop by hop, scales it by weight and moves one hop
// on.
void OverlapAddTransform::clear (float weight)
{
    inputRing.writePos = windowLength;
    outputRing.readPos = 0;
    std::fill (inputRing.samples.begin(), inputRing.samples.end(), 0.0f);
    std::fill (outputRing.samples.begin(), outputRing.samples.end(), 0.0f);
    std::fill (outputRing.windowGain.begin(), outputRing.windowGain.end(), 0.0f);
    std::fill (spectra.begin(), spectra.end(), std::complex<float> {});

    accumulateWindowGain();

    // Slot i gathers the weight of every frame that started at 0, -H, -2H, ...
    std::vector<float>& gain = outputRing.windowGain;
    // Walking downward lets each slot add a slot that already holds its own later sum. With n = 6
    // and hop 2, slot 1 gets slots 3 and 5, and slot 0 gets slots 2 and 4.
    if (windowLength > hopSamples)
        for (std::uint64_t i = windowLength - hopSamples; i-- > 0;)
            gain[i] += gain[i + hopSamples];

    for (float& slot : gain)
        slot = slot * weight + emptySlotGain;

    advanceOutput (hopSamples);
}

// writePos moves only in advanceInput, so all channels are pushed at the same position before one
// advance.
void OverlapAddTransform::pushInput (std::uint64_t channel, const float* samples,
                                     std::uint64_t count)
{
    const std::uint64_t ringLength = inputRingLength;
    if (ringLength == 0)
        return;

    // Of a push longer than the ring only the newest ringLength samples would survive.
    std::uint64_t start = inputRing.writePos;
    // Example: ring 10, writePos 3, count 25. The first 15 samples are skipped and start becomes
    // 8, so two samples go to slots 8 and 9 and eight to slots 0 to 7.
    if (count > ringLength)
    {
        start = (start + (count - ringLength)) % ringLength;
        samples += count - ringLength;
        count = ringLength;
    }

    float* ring = inputRing.samples.data() + channel * ringLength;
    const std::uint64_t beforeWrap = std::min (count, ringLength - start);
    std::copy (samples, samples + beforeWrap, ring + start);
    std::copy (samples + beforeWrap, samples + count, ring);
}

void OverlapAddTransform::advanceInput (std::uint64_t count)
{
    if (inputRingLength == 0)
        return;
    inputRing.writePos = (inputRing.writePos + count) % inputRingLength;
}

void OverlapAddTransform::analyseChannel (std::uint64_t channel, std::uint64_t samplesBack)
{
    const std::uint64_t n = windowLength;
    const std::uint64_t ringLength = inputRingLength;
    const std::uint64_t frameSize = fftSize;
    const std::uint64_t peak = analysisPeakIndex;
    if (n == 0 || frameSize == 0)
        return;

    // The frame must lie inside the ring: at most ringLength - n samples back.
    samplesBack = std::min (samplesBack, ringLength - n);
    // Adding 2 * ringLength keeps the unsigned sum from underflowing, since n + samplesBack <=
    // ringLength.
    const std::uint64_t start = (inputRing.writePos + 2 * ringLength - n - samplesBack) % ringLength;

    const float* ring = inputRing.samples.data() + channel * ringLength;
    const float* window = analysisWindow.data();
    float* frame = frameBuffer.data();

    // Straight stretches between the ring's wrap point and the window peak: samples before
    // the peak go to the end of the frame negated, the rest to its start.
    for (std::uint64_t i = 0; i < n;)
    {
        const std::uint64_t end = stretchEnd (i, i < peak ? peak : n, start, ringLength);
        const float* source = ring + wrapped (start + i, ringLength);
        // Samples before the peak stand for negative times. Because the transform is
        // anti-periodic, time -t sits at frame index N - t with its sign flipped, and the peak
        // lands at index 0.
        if (i < peak)
            multiplyNegatedInto (window + i, source, frame + (frameSize - peak + i), end - i);
        else
            multiplyInto (window + i, source, frame + (i - peak), end - i);
        i = end;
    }
    // Example: n 1000, peak 500, N 1024. Frame indices 0 to 499 hold the window's second half, 500
    // to 523 are zeros, and 524 to 1023 hold the negated first half.
    std::fill (frame + (n - peak), frame + (frameSize - peak), 0.0f);

    std::complex<float>* spectrum = spectra.data() + channel * binCount;
    const std::size_t steps = realFft.stepCount();
    for (std::size_t step = 0; step < steps; ++step)
        realFft.forwardStep (step, frame, spectrum);
}

void OverlapAddTransform::synthesiseChannel (std::uint64_t channel)
{
    const std::uint64_t n = windowLength;
    const std::uint64_t frameSize = fftSize;
    const std::uint64_t peak = synthesisPeakIndex;
    if (n == 0 || frameSize == 0)
        return;

    // Gain is added only when channel 0 is synthesised, once per frame whatever the channel count.
    if (channel == 0)
        accumulateWindowGain();

    float* frame = frameBuffer.data();
    const std::complex<float>* spectrum = spectra.data() + channel * binCount;
    const std::size_t steps = realFft.stepCount();
    for (std::size_t step = 0; step < steps; ++step)
        realFft.inverseStep (step, spectrum, frame);

    const std::uint64_t start = outputRing.readPos;
    float* ring = outputRing.samples.data() + channel * n;
    const float* window = synthesisWindow.data();

    for (std::uint64_t i = 0; i < n;)
    {
        const std::uint64_t end = stretchEnd (i, i < peak ? peak : n, start, n);
        float* destination = ring + wrapped (start + i, n);
        if (i < peak)
            multiplyNegatedAddInto (window + i, frame + (frameSize - peak + i), destination, end - i);
        else
            multiplyAddInto (window + i, frame + (i - peak), destination, end - i);
        i = end;
    }
}

// Adds analysis times synthesis times fftSize per covered slot. The fftSize factor matches the N
// that the unnormalised round trip leaves, so dividing by the gain removes it along with both
// windows.
void OverlapAddTransform::accumulateWindowGain()
{
    const std::uint64_t n = windowLength;
    if (n == 0)
        return;

    // With unequal peaks the analysis window is offset by d = S - A against the synthesis one.
    const bool synthesisLater = synthesisPeakIndex >= analysisPeakIndex;
    const std::uint64_t offset = synthesisLater ? synthesisPeakIndex - analysisPeakIndex
                                                : analysisPeakIndex - synthesisPeakIndex;
    // Both peaks sit at frame index 0, so synthesis index i pairs with analysis index i - (S - A).
    // Example: n 8, A 2, S 5 gives offset 3, and synthesis indices 3 to 7 pair with analysis 0 to
    // 4.
    const std::uint64_t first = synthesisLater ? offset : 0;
    const std::uint64_t last = synthesisLater ? n : n - offset;
    const auto scale = static_cast<float> (fftSize);
    const std::uint64_t start = outputRing.readPos;
    float* gain = outputRing.windowGain.data();

    for (std::uint64_t i = first; i < last;)
    {
        const std::uint64_t end = stretchEnd (i, last, start, n);
        const float* analysis = synthesisLater ? analysisWindow.data() + (i - offset)
                                               : analysisWindow.data() + (i + offset);
        addGain (analysis, synthesisWindow.data() + i, scale, gain + wrapped (start + i, n), end - i);
        i = end;
    }
}

float OverlapAddTransform::takeOutputSample (std::uint64_t channel) const
{
    if (windowLength == 0)
        return 0.0f;
    const std::uint64_t slot = outputRing.readPos;
    return outputRing.samples[channel * windowLength + slot] / outputRing.windowGain[slot];
}

void OverlapAddTransform::advanceOutput (std::uint64_t count)
{
    const std::uint64_t n = windowLength;
    if (n == 0)
        return;

    const std::uint64_t start = outputRing.readPos;
    // Example: n 8, readPos 6, count 3 clears slots 6, 7 and 0 and leaves readPos at 1. A count
    // beyond n clears the ring only once.
    const std::uint64_t cleared = std::min (count, n);
    const std::uint64_t beforeWrap = std::min (cleared, n - start);
    const std::uint64_t afterWrap = cleared - beforeWrap;

    for (std::uint64_t channel = 0; channel < synthesisChannels; ++channel)
    {
        float* ring = outputRing.samples.data() + channel * n;
        std::fill (ring + start, ring + start + beforeWrap, 0.0f);
        std::fill (ring, ring + afterWrap, 0.0f);
    }
    float* gain = outputRing.windowGain.data();
    std::fill (gain + start, gain + start + beforeWrap, emptySlotGain);
    std::fill (gain, gain + afterWrap, emptySlotGain);

    outputRing.readPos = (start + count % n) % n;
}
