#include "PitchShiftEngine.h"

#include <algorithm>
#include <cmath>

// The prediction side of a block's spectral work. Magnitudes come from the band powers carried
// through the bin map. Phases are locked to the spectral peaks: each peak's output bin advances
// by the frequency ratio times the phase advance that the input shows at its source, so that
// every resolved partial lands on its own ratio, and every other output bin keeps the phase
// relation to its peak (and between channels) that the input shows, so that the bins of one
// partial stay coherent with each other.

namespace
{
// The guard of every division by a power: the float nearest 1e-15, the same as the silence floor.
constexpr float powerGuard = 1e-15f;
constexpr int predictionChunks = 8;
constexpr double twoPi = 6.283185307179586;
// A peak whose input power around its source grew by more than this over one hop starts a new
// sound: its phase is taken from the input instead of being carried on, so that an onset keeps the
// input's own alignment of phases across the bins and is not smeared ahead of itself. A click gains
// about four times its power from one hop to the next as it moves from a quarter of the window to
// its middle; the level lies clearly below that, so that all the peaks of a click start together
// instead of some of them, and above the hop-to-hop swings of noise summed over a few bins.
constexpr float onsetPowerRise = 3.0f;
// Bins on either side of a peak's source whose power counts toward its rise.
constexpr int onsetReach = 4;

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

/** The rotation by a number of turns; whole turns are dropped in double precision first, so that
    a large phase keeps the accuracy of its fraction. */
std::complex<float> rotationByTurns (double turns)
{
    if (! std::isfinite (turns))
        return { 1.0f, 0.0f };
    const double angle = (turns - std::nearbyint (turns)) * twoPi;
    return { static_cast<float> (std::cos (angle)), static_cast<float> (std::sin (angle)) };
}

std::complex<float> scaled (std::complex<float> value, float factor)
{
    return { value.real() * factor, value.imag() * factor };
}

/** The value scaled to magnitude 1, or the fallback when it vanishes or is not finite. */
std::complex<float> unitOr (std::complex<float> value, std::complex<float> fallback)
{
    const float norm = PitchShiftEngine::squaredMagnitude (value);
    if (! (norm > powerGuard) || ! std::isfinite (norm))
        return fallback;
    return scaled (value, 1.0f / std::sqrt (norm));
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
    const auto first = static_cast<std::size_t> (channel) * static_cast<std::size_t> (bins);
    const BandState* bands = bandStates.data() + first;
    BandPrediction* predicted = predictions.data() + first;

    for (int b = 0; b < bins; ++b)
    {
        const auto point = binMap[static_cast<std::size_t> (b)];
        const float slope = point.slope > 0.0f ? point.slope : 0.0f;
        const auto where = locateBinPosition (point.sourceBin, bins);
        predicted[b] = { interpolateAt<float> (where, bins, [bands] (int i) { return bands[i].power; }) * slope,
                         interpolateAt<std::complex<float>> (where, bins, [bands] (int i) { return bands[i].spectrum; }) };
    }
}

void PitchShiftEngine::lockPeakPhases()
{
    peakLocks.clear();

    // Without remapping the input's phases are the output's.
    if (! progress.remapsFrequencies)
        return;

    // Peaks are the local maxima of the output power summed over the channels, so that every
    // partial that the window resolves, however close to the next, carries its own phase. The
    // regions of two peaks meet at the weakest bin between them, where least of either is cut.
    const int bins = binCount;
    const auto binsPerChannel = static_cast<std::size_t> (bins);
    const auto channels = static_cast<std::size_t> (channelCount);
    const auto totalPower = [this, binsPerChannel, channels] (int b) {
        // A power that is not a number (from input that was not finite) adds nothing.
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
        {
            const float power = predictions[c * binsPerChannel + static_cast<std::size_t> (b)].power;
            sum += power > 0.0f ? power : 0.0f;
        }
        return sum;
    };

    // Two maxima always have a bin between them, so the weakest bin since the last is known.
    float below = 0.0f;
    float here = bins > 0 ? totalPower (0) : 0.0f;
    int weakest = -1;
    float weakestPower = 0.0f;
    for (int b = 0; b < bins; ++b)
    {
        const float above = b + 1 < bins ? totalPower (b + 1) : 0.0f;
        if (here > below && here >= above)
        {
            if (! peakLocks.empty())
                peakLocks.back().regionEnd = weakest + 1;
            peakLocks.push_back ({ b, bins, peakTurn (b) });
            weakest = -1;
        }
        else if (weakest < 0 || here < weakestPower)
        {
            weakest = b;
            weakestPower = here;
        }
        below = here;
        here = above;
    }
}

std::complex<float> PitchShiftEngine::peakTurn (int bin) const
{
    // The loudest channel leads; a power that is not a number never does.
    const auto binsPerChannel = static_cast<std::size_t> (binCount);
    std::size_t leader = 0;
    float leaderPower = -1.0f;
    for (std::size_t c = 0; c < static_cast<std::size_t> (channelCount); ++c)
    {
        const float power = predictions[c * binsPerChannel + static_cast<std::size_t> (bin)].power;
        if (power > leaderPower)
        {
            leader = c;
            leaderPower = power;
        }
    }

    const auto input = predictions[leader * binsPerChannel + static_cast<std::size_t> (bin)].spectrum;
    const auto output = carriedPeakOutput (static_cast<int> (leader), bin);
    return multiplyConjugate (unitOr (output, { 1.0f, 0.0f }), unitOr (input, { 1.0f, 0.0f }));
}

std::complex<float> PitchShiftEngine::carriedPeakOutput (int channel, int bin) const
{
    const int bins = binCount;
    const auto first = static_cast<std::size_t> (channel) * static_cast<std::size_t> (bins);
    const BandState* bands = bandStates.data() + first;
    const auto input = predictions[first + static_cast<std::size_t> (bin)].spectrum;
    const auto lastOutput = bands[bin].outputSpectrum;

    // Nothing to carry on (the first block after a clear, or a bin left silent): the input's phase.
    if (! (squaredMagnitude (lastOutput) > powerGuard))
        return input;

    // A block that analysed no new input measured no advance: the output holds its phase.
    if (! progress.analyseNewInput)
        return lastOutput;

    const float source = binMap[static_cast<std::size_t> (bin)].sourceBin;
    const auto where = locateBinPosition (source, bins);
    if (! where.touchesSpectrum || isOnset (bands, where.lower))
        return input;

    // The advance of a sinusoid at the source position's centre, plus the input's deviation from
    // it (a principal value, so within half a turn): the input's own advance over the hop, which
    // the output takes on scaled by the ratio. Over many hops these advances add up to the input's
    // whole phase change, so the partial lands on its ratio however its peak sits between bins.
    const auto previous = interpolateAt<std::complex<float>> (where, bins, [bands] (int i) { return bands[i].previousSpectrum; });
    const double hopPerFftSize = static_cast<double> (transform.hopSamples) / static_cast<double> (transform.fftSize);
    const double centreTurns = (static_cast<double> (source) + 0.5) * hopPerFftSize;
    const auto change = multiplyConjugate (multiplyConjugate (input, previous), rotationByTurns (centreTurns));
    const double deviationTurns = std::atan2 (static_cast<double> (change.imag()), static_cast<double> (change.real())) / twoPi;

    const float frequency = (std::max (source, 0.0f) + 0.5f) / static_cast<float> (transform.fftSize);
    const double frequencyRatio = static_cast<double> (mapFrequency (frequency)) / static_cast<double> (frequency);
    return complexMultiply (lastOutput, rotationByTurns (frequencyRatio * (centreTurns + deviationTurns)));
}

bool PitchShiftEngine::isOnset (const BandState* bands, int sourceBin) const
{
    // The input's power around the source, now and one hop earlier: summed over a few bins, so
    // that the random swings of noise from hop to hop rarely pass for an onset.
    const int last = std::min (binCount - 1, sourceBin + 1 + onsetReach);
    float now = 0.0f;
    float before = 0.0f;
    for (int i = std::max (0, sourceBin - onsetReach); i <= last; ++i)
    {
        now += squaredMagnitude (bands[i].spectrum);
        before += squaredMagnitude (bands[i].previousSpectrum);
    }
    return now > onsetPowerRise * before + powerGuard;
}

void PitchShiftEngine::predictChunk (int chunk)
{
    const int bins = binCount;
    const auto channels = static_cast<std::size_t> (channelCount);
    const auto binsPerChannel = static_cast<std::size_t> (bins);
    const auto first = static_cast<int> ((static_cast<long long> (chunk) * bins) / predictionChunks);
    const auto end = static_cast<int> ((static_cast<long long> (chunk + 1) * bins) / predictionChunks);

    // Every bin takes the turn of the peak whose region holds it; without peaks, the input's phase.
    auto lock = std::upper_bound (peakLocks.begin(), peakLocks.end(), first,
                                  [] (int bin, const PeakLock& region) { return bin < region.regionEnd; });

    for (int b = first; b < end; ++b)
    {
        while (lock != peakLocks.end() && b >= lock->regionEnd)
            ++lock;
        const std::complex<float> turn = lock != peakLocks.end() ? lock->turn : std::complex<float> { 1.0f, 0.0f };

        for (std::size_t c = 0; c < channels; ++c)
        {
            const auto& own = predictions[c * binsPerChannel + static_cast<std::size_t> (b)];
            bandStates[c * binsPerChannel + static_cast<std::size_t> (b)].outputSpectrum
                = withPower (complexMultiply (turn, own.spectrum), own.spectrum, own.power);
        }
    }
}

void PitchShiftEngine::updatePreviousSpectra()
{
    for (auto& band : bandStates)
        band.previousSpectrum = band.spectrum;
}
