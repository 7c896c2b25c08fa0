#include "PitchShiftEngine.h"

#include <algorithm>
#include <cmath>

// The prediction side of a block's spectral work: magnitudes come from the band powers carried
// through the bin map; phases continue the last output by the phase change that the input shows
// at each bin's source position, and are then re-predicted from the neighbouring output bins.

namespace
{
// The guard of every division by a power: the float nearest 1e-15, the same as the silence floor.
constexpr float powerGuard = 1e-15f;
constexpr int predictionChunks = 8;
// Bin offsets are drawn at random only when the input advanced much less than a hop, which
// leaves the phase differences between neighbouring bins meaningless.
constexpr float randomisedTimeRatio = 2.0f;
constexpr float smallestTimeRatio = 0.5f;
constexpr float twoPi = 6.2831855f;

/** Where a fractional bin position falls: the bin below it and the fraction towards the next. */
struct BinPosition
{
    int lower = 0;
    float fraction = 0.0f;
    /** False for positions at or below -1, at or beyond the top, or not numbers: they touch no bin. */
    bool touchesSpectrum = false;
};

inline BinPosition locateBinPosition (float position, int bins)
{
    if (! (position > -1.0f) || ! (position < static_cast<float> (bins)))
        return {};

    // Truncation and a step down for negative fractions is floor() without a library call.
    int lower = static_cast<int> (position);
    if (static_cast<float> (lower) > position)
        --lower;
    return { lower, position - static_cast<float> (lower), true };
}

/** Linear interpolation between two bins; bins outside 0 ... bins - 1 read as zero. */
template <typename Value, typename ReadBin>
inline Value interpolateAt (const BinPosition& where, int bins, ReadBin readBin)
{
    if (! where.touchesSpectrum)
        return Value {};

    const Value below = where.lower >= 0 ? readBin (where.lower) : Value {};
    const Value above = where.lower + 1 < bins ? readBin (where.lower + 1) : Value {};
    return (above - below) * where.fraction + below;
}

template <typename Value, typename ReadBin>
inline Value interpolateBins (float position, int bins, ReadBin readBin)
{
    return interpolateAt<Value> (locateBinPosition (position, bins), bins, readBin);
}

/** Nearest whole number, halves to even, as std::nearbyint in the default rounding mode, but
    without a library call for the magnitudes that occur here. */
float nearestWhole (float value)
{
    // Adding and removing 1.5 x 2^23 leaves no fraction bits below that sum's unit of 1.
    constexpr float roundingShift = 0x1.8p23f;
    if (std::fabs (value) < 0x1p22f)
        return (value + roundingShift) - roundingShift;
    return std::nearbyint (value);
}

/** The phase that a sinusoid at the centre of a fractional bin position advances in one hop.
    Evaluated at the exact position, where turning each bin by its own centre's advance and then
    interpolating between bins whose turns differ by 2 pi hop / fftSize (over 80 degrees here)
    would misjudge the change by up to a quarter radian per hop: several hertz of pitch error. */
std::complex<float> centreAdvance (float position, float hopPerFftSize)
{
    // A position outside the spectrum reads zero spectra; only the rotation must stay finite.
    if (! std::isfinite (position))
        return { 1.0f, 0.0f };

    // Whole turns are dropped before the angle is formed; float keeps the frequency that this
    // rotation stands for to about 1e-7 of itself, far below anything audible.
    const float turns = (position + 0.5f) * hopPerFftSize;
    const float angle = (turns - nearestWhole (turns)) * twoPi;
    return { std::cos (angle), std::sin (angle) };
}

std::complex<float> scaled (std::complex<float> value, float factor)
{
    return { value.real() * factor, value.imag() * factor };
}

/** The value carrying phase, scaled to the magnitude sqrt(power); a vanishing value falls back to
    the prediction's own phase. */
std::complex<float> withPower (std::complex<float> phaseCarrier, std::complex<float> fallback, float power)
{
    float norm = PitchShiftEngine::squaredMagnitude (phaseCarrier);
    if (norm <= powerGuard)
    {
        phaseCarrier = fallback;
        norm = PitchShiftEngine::squaredMagnitude (fallback) + powerGuard;
    }
    return scaled (phaseCarrier, std::sqrt (power / norm));
}
} // namespace

void PitchShiftEngine::predictChannel (int channel)
{
    const int bins = binCount;
    const float hopPerFftSize = static_cast<float> (transform.hopSamples) / static_cast<float> (transform.fftSize);
    const auto first = static_cast<std::size_t> (channel) * static_cast<std::size_t> (bins);
    BandState* bands = bandStates.data() + first;
    BandPrediction* predicted = predictions.data() + first;

    for (int b = 0; b < bins; ++b)
    {
        const auto point = binMap[static_cast<std::size_t> (b)];
        const float position = point.sourceBin;
        const float slope = point.slope > 0.0f ? point.slope : 0.0f;

        const float oldPower = predicted[b].power;
        const auto where = locateBinPosition (position, bins);
        const float power = interpolateAt<float> (where, bins, [bands] (int i) { return bands[i].power; }) * slope;
        const auto current = interpolateAt<std::complex<float>> (where, bins, [bands] (int i) { return bands[i].spectrum; });
        const auto previous = interpolateAt<std::complex<float>> (where, bins, [bands] (int i) { return bands[i].previousSpectrum; });
        predicted[b] = { power, current };

        // The output bin already turned by its own centre's advance; taking the source centre's
        // advance back off leaves the input's deviation from its centre at the source position.
        auto sourceChange = multiplyConjugate (current, complexMultiply (previous, centreAdvance (position, hopPerFftSize)));

        // The input's change carries the input's power, which the formant correction has scaled
        // in the powers only; without the same scale here, the carried output would come out
        // weaker (or stronger) by that factor than its neighbours in the chunks' phase prediction,
        // whose estimate would then follow the wrong neighbours and lose the bin's phase advance.
        if (progress.shapesFormants)
            sourceChange = scaled (sourceChange, interpolateBins<float> (position, bins, [this] (int i) {
                                       return formantPowerScale[static_cast<std::size_t> (i)];
                                   }));

        // Dividing by the larger of the new and the last power keeps a bin that grows or fades
        // between blocks from being amplified by the ratio of the two spectra.
        const float divisor = std::max (power, oldPower) + powerGuard;
        const auto advanced = complexMultiply (bands[b].outputSpectrum, sourceChange);
        bands[b].outputSpectrum = { advanced.real() / divisor, advanced.imag() / divisor };
    }
}

void PitchShiftEngine::predictChunk (int chunk)
{
    const int bins = binCount;
    const auto channels = static_cast<std::size_t> (channelCount);
    const auto binsPerChannel = static_cast<std::size_t> (bins);
    const auto first = static_cast<int> ((static_cast<long long> (chunk) * bins) / predictionChunks);
    const auto end = static_cast<int> ((static_cast<long long> (chunk + 1) * bins) / predictionChunks);

    const float timeRatioBound = std::max (smallestTimeRatio, progress.timeRatio);
    const bool randomised = timeRatioBound > randomisedTimeRatio;
    const int longStep = static_cast<int> (std::round (static_cast<float> (transform.fftSize) / static_cast<float> (transform.hopSamples)));
    const float longStepScale = static_cast<float> (longStep);

    for (int b = first; b < end; ++b)
    {
        const auto bin = static_cast<std::size_t> (b);

        // The loudest channel's phase is predicted; a power that is not a number never leads.
        std::size_t loudest = 0;
        float loudestPower = -1.0f;
        for (std::size_t c = 0; c < channels; ++c)
        {
            const float power = predictions[c * binsPerChannel + bin].power;
            if (power > loudestPower)
            {
                loudest = c;
                loudestPower = power;
            }
        }

        BandState* leaderBands = bandStates.data() + loudest * binsPerChannel;
        const BandPrediction* predicted = predictions.data() + loudest * binsPerChannel;
        const auto spectrumAt = [leaderBands, bins] (float position)
        { return interpolateBins<std::complex<float>> (position, bins, [leaderBands] (int i) { return leaderBands[i].spectrum; }); };

        // Each neighbour's output, turned by the phase difference that the input shows between
        // this bin and the neighbour's distance away. Lower neighbours are already final.
        std::complex<float> sum {};
        const auto prediction = predicted[b].spectrum;
        if (b >= 1)
        {
            const float offset = randomised ? drawBinOffset (timeRatioBound) : timeRatioBound;
            const float source = binMap[bin].sourceBin;
            sum += complexMultiply (leaderBands[b - 1].outputSpectrum, multiplyConjugate (prediction, spectrumAt (source - offset)));
            if (b >= longStep)
                sum += complexMultiply (leaderBands[b - longStep].outputSpectrum,
                                        multiplyConjugate (prediction, spectrumAt (source - longStepScale * offset)));
        }
        if (b <= bins - 2)
        {
            const float offset = randomised ? drawBinOffset (timeRatioBound) : timeRatioBound;
            const int nextBin = b + 1;
            sum += complexMultiply (leaderBands[nextBin].outputSpectrum,
                                    std::conj (multiplyConjugate (predicted[nextBin].spectrum,
                                                                  spectrumAt (binMap[static_cast<std::size_t> (nextBin)].sourceBin - offset))));
            if (b < bins - longStep)
            {
                const int farBin = b + longStep;
                sum += complexMultiply (leaderBands[farBin].outputSpectrum,
                                        std::conj (multiplyConjugate (predicted[farBin].spectrum,
                                                                      spectrumAt (binMap[static_cast<std::size_t> (farBin)].sourceBin
                                                                                  - longStepScale * offset))));
            }
        }

        const auto leader = withPower (sum, prediction, predicted[b].power);
        leaderBands[b].outputSpectrum = leader;

        // The other channels keep the phase offset to the loudest one that their own input shows.
        for (std::size_t c = 0; c < channels; ++c)
        {
            if (c == loudest)
                continue;
            const auto& own = predictions[c * binsPerChannel + bin];
            const auto follower = complexMultiply (leader, multiplyConjugate (own.spectrum, prediction));
            bandStates[c * binsPerChannel + bin].outputSpectrum = withPower (follower, own.spectrum, own.power);
        }
    }
}

float PitchShiftEngine::drawBinOffset (float timeRatioBound)
{
    // The top 24 bits of one draw make a float in [0, 1) exactly; the offset is uniform in
    // [4 - r, r), centred on 2 bins.
    const auto bits = static_cast<std::uint32_t> (phaseRandom()) >> 8;
    const float unit = static_cast<float> (bits) * 0x1p-24f;
    const float lowest = 4.0f - timeRatioBound;
    return lowest + unit * (timeRatioBound - lowest);
}

void PitchShiftEngine::updatePreviousSpectra()
{
    for (auto& band : bandStates)
        band.previousSpectrum = band.spectrum;
}
