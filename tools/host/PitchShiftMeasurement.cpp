#include "PitchShiftMeasurement.h"

#include "BlackmanHarris.h"
#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

namespace SignalAnalysis
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Long enough to part the partials of most chords (a Blackman-Harris main lobe spans 4 bins of
// 2.5 Hz), short enough that most held notes last a frame of three windows a quarter apart.
constexpr double windowSeconds = 0.4;
constexpr int hopsPerWindow = 4;
constexpr int windowsPerFrame = 3;
constexpr double frameSeconds = windowSeconds * (1.0 + (windowsPerFrame - 1.0) / hopsPerWindow);

constexpr double lowestHz = 40.0;
constexpr double highestHz = 8000.0;

// The partial is the strongest peak this far around it, so that in an output left unshifted the
// strongest peak of the search window is the partial itself, not a neighbour.
constexpr double isolationCents = 100.0;
constexpr double isolationMarginWindowBins = 2.0;
constexpr double searchCents = 60.0;

// Well above the spectrum's local floor (the median over a third of an octave), which puts
// noise's chance peaks out of reach; and, to spare the work on the rest, within 60 dB of the
// frame's loudest peak.
constexpr double floorMarginDb = 20.0;
constexpr double floorBandOctaves = 1.0 / 3.0;
constexpr double floorBandMinimumWindowBins = 16.0;
constexpr double frameRangeDb = 60.0;

// Steady: the frequency read over the first hop and over the second, at the peak's bin and at
// the bins beside it, agree this closely.
constexpr double steadyCents = 2.0;
constexpr double steadyHz = 0.05;

// The peak has the window's own shape, leaving at most this fraction of its energy unexplained
// within two of the window's bins. A vibrato fails: a window that spans a few of its cycles parts
// it into sidebands that lie the vibrato's rate apart, in the output too, so each would read
// a shift of its own. So do partials too close to part.
constexpr double shapeWindowBins = 2.0;
constexpr double shapeResidual = 0.01;

// The plug-in keeps its output's loudness; a peak found much weaker in the output is another sound.
constexpr double outputRangeDb = 20.0;

using Spectrum = std::vector<std::complex<double>>;

double fromDecibels (double decibels)
{
    return std::pow (10.0, decibels / 20.0);
}

double wrappedPhase (double phase)
{
    return phase - twoPi * std::round (phase / twoPi);
}

/** The value with the given decimals, never as "-0.00". */
std::string fixed (double value, int decimals)
{
    std::ostringstream text;
    text.setf (std::ios::fixed);
    text.precision (decimals);
    text << (std::abs (value) < 0.5 * std::pow (10.0, -decimals) ? 0.0 : value);
    return text.str();
}

std::string inCents (double cents)
{
    return fixed (cents, 2) + " cents";
}

/** The magnitude of the Blackman-Harris window's spectrum, relative to its peak, at the given
    offset in the window's own bins: its four cosines' sinc kernels, which all add in phase. */
double windowShape (double offset)
{
    double sum = 0.0;

    for (int m = -3; m <= 3; ++m)
    {
        const double x = 0.5 * twoPi * (offset - m);
        const double weight = m == 0 ? blackmanHarrisWeights[0] : 0.5 * blackmanHarrisWeights[std::abs (m)];
        sum += weight * (std::abs (x) < 1.0e-9 ? 1.0 : std::sin (x) / x);
    }

    return std::abs (sum) / blackmanHarrisWeights[0];
}

/** The spectra of one signal's three windows in a frame, and the first window's magnitudes. */
struct FrameSpectra
{
    Spectrum windows[windowsPerFrame];
    std::vector<double> magnitude;
};

/** The analysis at one sample rate: its sizes, its window and FFT, and its scratch buffers. */
class FrameAnalyser
{
public:
    explicit FrameAnalyser (double rate)
        : sampleRate (rate),
          windowLength ((std::size_t) std::lround (windowSeconds * rate)),
          hop (windowLength / hopsPerWindow),
          fft (powerOfTwoAtLeast (windowLength)),
          window (windowLength)
    {
        // Periodic, not symmetric: its spectrum is then the sum of kernels that windowShape models
        // (as sincs, which a window of thousands of samples makes exact far beyond need).
        for (std::size_t n = 0; n < windowLength; ++n)
            window[n] = blackmanHarris (twoPi * (double) n / (double) windowLength);
    }

    std::size_t frameLength() const { return windowLength + (windowsPerFrame - 1) * hop; }
    double binHz() const { return sampleRate / (double) fft.size(); }
    double windowBins() const { return (double) fft.size() / (double) windowLength; }
    double rate() const { return sampleRate; }

    /** Spectra of the frames of input and output that start at the given samples. */
    void analyse (const float* input, const float* output, FrameSpectra& inputSpectra, FrameSpectra& outputSpectra)
    {
        for (int w = 0; w < windowsPerFrame; ++w)
        {
            const std::size_t offset = (std::size_t) w * hop;
            applyWindow (input + offset, windowedInput);
            applyWindow (output + offset, windowedOutput);
            fft.transformTwoReal (windowedInput, windowedOutput, inputSpectra.windows[w], outputSpectra.windows[w], scratch);
        }

        magnitudes (inputSpectra);
        magnitudes (outputSpectra);
    }

    /** The frequency of the sinusoid that peaks at the bin, when it is steady over the frame: a
        steady sinusoid turns as fast over the first hop as over the second, at the bins beside
        its peak as at the peak, and its peak has the window's shape. A gliding or warbling
        partial, two partials beating, a burst of noise do not. */
    std::optional<double> steadyFrequency (const FrameSpectra& spectra, std::size_t bin) const
    {
        double lowest = std::numeric_limits<double>::max(), highest = std::numeric_limits<double>::lowest();
        double sumAtPeak = 0.0;

        for (std::size_t at = bin - 1; at <= bin + 1; ++at)
        {
            for (int w = 0; w + 1 < windowsPerFrame; ++w)
            {
                const double frequency = phaseFrequency (spectra.windows[w], spectra.windows[w + 1], at);
                lowest = std::min (lowest, frequency);
                highest = std::max (highest, frequency);
                if (at == bin)
                    sumAtPeak += frequency;
            }
        }

        const double frequency = sumAtPeak / (windowsPerFrame - 1);
        const double tolerance = std::max (steadyHz, frequency * (std::exp2 (steadyCents / 1200.0) - 1.0));

        if (highest - lowest > tolerance || std::abs (frequency - (double) bin * binHz()) > binHz()
            || ! hasWindowShape (spectra.magnitude, bin, frequency))
            return std::nullopt;

        return frequency;
    }

private:
    void applyWindow (const float* samples, std::vector<double>& windowed) const
    {
        windowed.resize (windowLength);
        for (std::size_t n = 0; n < windowLength; ++n)
            windowed[n] = samples[n] * window[n];
    }

    static void magnitudes (FrameSpectra& spectra)
    {
        const auto& first = spectra.windows[0];
        spectra.magnitude.resize (first.size());
        for (std::size_t k = 0; k < first.size(); ++k)
            spectra.magnitude[k] = std::abs (first[k]);
    }

    /** A sinusoid's spectrum turns by 2 pi f hop / rate between two windows a hop apart, at every
        bin of its main lobe; the bin's own frequency accounts for all but a fraction of a turn,
        as the hop is a quarter of the window. */
    double phaseFrequency (const Spectrum& earlier, const Spectrum& later, std::size_t bin) const
    {
        const double binAdvance = twoPi * (double) bin * (double) hop / (double) fft.size();
        const double deviation = wrappedPhase (std::arg (later[bin] * std::conj (earlier[bin])) - binAdvance);
        return ((double) bin / (double) fft.size() + deviation / (twoPi * (double) hop)) * sampleRate;
    }

    /** Whether the magnitudes around the bin are those of one sinusoid at the frequency: the
        best-fitting window shape (least squares) leaves at most the allowed residual. */
    bool hasWindowShape (const std::vector<double>& magnitude, std::size_t bin, double frequency) const
    {
        const auto reach = (std::size_t) (shapeWindowBins * windowBins());
        if (bin < reach + 1 || bin + reach + 1 >= magnitude.size())
            return false;

        double fit = 0.0, modelEnergy = 0.0, energy = 0.0;
        for (std::size_t k = bin - reach; k <= bin + reach; ++k)
        {
            const double model = windowShape (((double) k * binHz() - frequency) * (double) windowLength / sampleRate);
            fit += magnitude[k] * model;
            modelEnergy += model * model;
            energy += magnitude[k] * magnitude[k];
        }

        return energy - fit * fit / modelEnergy <= shapeResidual * energy;
    }

    double sampleRate;
    std::size_t windowLength;
    std::size_t hop;
    Fft fft;
    std::vector<double> window;
    std::vector<double> windowedInput, windowedOutput;
    Spectrum scratch;
};

struct BinRange
{
    std::size_t first;
    std::size_t last;
};

/** The bins within the given cents of centreHz, widened by margin bins each way and kept inside
    the spectrum, clear of its ends. */
BinRange binsAround (double centreHz, double cents, double marginBins, double binHz, std::size_t numBins)
{
    const double spread = std::exp2 (cents / 1200.0);
    const double first = std::floor (centreHz / spread / binHz - marginBins);
    const double last = std::ceil (centreHz * spread / binHz + marginBins);
    return { (std::size_t) std::max (1.0, first), (std::size_t) std::min ((double) numBins - 2.0, last) };
}

std::size_t strongestBin (const std::vector<double>& magnitude, BinRange range)
{
    return (std::size_t) (std::max_element (magnitude.begin() + (std::ptrdiff_t) range.first,
                                            magnitude.begin() + (std::ptrdiff_t) range.last + 1)
                          - magnitude.begin());
}

/** The median magnitude over a band around a bin: the floor that a partial stands on. */
double localFloor (const std::vector<double>& magnitude, std::size_t bin, double windowBins, std::vector<double>& scratch)
{
    const double halfWidth = std::max (floorBandMinimumWindowBins * windowBins,
                                       (double) bin * (std::exp2 (floorBandOctaves / 2.0) - 1.0));
    const auto first = (std::size_t) std::max (1.0, (double) bin - halfWidth);
    const auto last = (std::size_t) std::min ((double) magnitude.size() - 1.0, (double) bin + halfWidth);
    scratch.assign (magnitude.begin() + (std::ptrdiff_t) first, magnitude.begin() + (std::ptrdiff_t) last + 1);
    const auto middle = scratch.begin() + (std::ptrdiff_t) (scratch.size() / 2);
    std::nth_element (scratch.begin(), middle, scratch.end());
    return *middle;
}

bool isLocalPeak (const std::vector<double>& magnitude, std::size_t bin)
{
    return magnitude[bin] > magnitude[bin - 1] && magnitude[bin] >= magnitude[bin + 1];
}

/** The value below which the given fraction of the sorted values lies, interpolated between them. */
double percentile (const std::vector<double>& sorted, double fraction)
{
    const double position = fraction * (double) (sorted.size() - 1);
    const auto below = (std::size_t) position;
    const auto above = std::min (below + 1, sorted.size() - 1);
    return sorted[below] + (position - (double) below) * (sorted[above] - sorted[below]);
}

/** Counts the steady input partials of one frame and adds the shift in cents of each one found
    again in the output. */
void measureFrame (const FrameAnalyser& analyser, const FrameSpectra& input, const FrameSpectra& output,
                   double expectedRatio, PitchShiftMeasurement& result, std::vector<double>& cents,
                   std::vector<double>& scratch)
{
    const auto& magnitude = input.magnitude;
    const double binHz = analyser.binHz();
    const auto firstBin = (std::size_t) std::max (2.0, std::ceil (lowestHz / binHz));
    const auto lastBin = (std::size_t) std::min ((double) magnitude.size() - 3.0,
                                                 std::floor (std::min (highestHz, 0.45 * analyser.rate()) / binHz));
    if (firstBin >= lastBin)
        return;

    const double loudest = magnitude[strongestBin (magnitude, { firstBin, lastBin })];
    if (! (loudest > 0.0))
        return;

    const double quietest = loudest * fromDecibels (-frameRangeDb);

    for (std::size_t bin = firstBin; bin <= lastBin; ++bin)
    {
        if (magnitude[bin] < quietest || ! isLocalPeak (magnitude, bin))
            continue;

        const auto around = binsAround ((double) bin * binHz, isolationCents, isolationMarginWindowBins * analyser.windowBins(),
                                        binHz, magnitude.size());
        if (strongestBin (magnitude, around) != bin
            || magnitude[bin] < fromDecibels (floorMarginDb) * localFloor (magnitude, bin, analyser.windowBins(), scratch))
            continue;

        const auto inputHz = analyser.steadyFrequency (input, bin);
        if (! inputHz)
            continue;

        ++result.steadyInputPartials;

        // The output's strongest peak near where the partial should have gone, a whole bin more
        // each way so that the bin of a partial left where it was is inside even at low frequencies.
        const auto search = binsAround (*inputHz * expectedRatio, searchCents, 1.0, binHz, output.magnitude.size());
        const auto outputBin = strongestBin (output.magnitude, search);
        if (outputBin == search.first || outputBin == search.last
            || output.magnitude[outputBin] < magnitude[bin] * fromDecibels (-outputRangeDb))
            continue;

        if (const auto outputHz = analyser.steadyFrequency (output, outputBin))
            cents.push_back (1200.0 * std::log2 (*outputHz / *inputHz));
    }
}
} // namespace

PitchShiftMeasurement measurePitchShift (const float* input, const float* output, int numSamples,
                                         double sampleRate, double expectedRatio)
{
    PitchShiftMeasurement result;
    if (input == nullptr || output == nullptr || numSamples <= 0 || ! (sampleRate >= 4.0 * lowestHz)
        || ! (sampleRate < 1.0e7) || ! (expectedRatio > 0.5 && expectedRatio < 2.0))
        return result;

    FrameAnalyser analyser (sampleRate);
    FrameSpectra inputSpectra, outputSpectra;
    std::vector<double> cents, scratch;
    const std::size_t frameLength = analyser.frameLength();

    for (std::size_t start = 0; start + frameLength <= (std::size_t) numSamples; start += frameLength)
    {
        ++result.frames;
        analyser.analyse (input + start, output + start, inputSpectra, outputSpectra);
        measureFrame (analyser, inputSpectra, outputSpectra, expectedRatio, result, cents, scratch);
    }

    result.partialsUsed = (int) cents.size();
    if (cents.empty())
        return result;

    std::sort (cents.begin(), cents.end());
    result.medianCents = percentile (cents, 0.5);
    result.lowCents = percentile (cents, 0.1);
    result.highCents = percentile (cents, 0.9);
    return result;
}

std::string describe (const PitchShiftMeasurement& measurement, double expectedRatio)
{
    if (measurement.frames == 0)
        return "too short to measure (a measurement frame is " + fixed (frameSeconds, 1) + " s)";

    if (measurement.steadyInputPartials == 0)
        return "no steady partial in the input (only noise, percussion or silence), so no shift to measure";

    if (measurement.partialsUsed == 0)
        return "none of the input's " + std::to_string (measurement.steadyInputPartials)
               + " steady partials found again within " + inCents (searchCents) + " of where the shift puts it";

    return "median shift " + inCents (measurement.medianCents) + " from " + std::to_string (measurement.partialsUsed)
           + " steady partials in " + std::to_string (measurement.frames) + " frames of " + fixed (frameSeconds, 1)
           + " s (middle 80% " + fixed (measurement.lowCents, 2) + " to " + inCents (measurement.highCents) + "; expected "
           + inCents (1200.0 * std::log2 (expectedRatio)) + ")";
}
} // namespace SignalAnalysis
