#include "PitchShiftEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

// The optional formant steps: a smoothed spectral envelope of the band powers, taken before the
// prediction moves them, lets the envelope be placed by a ratio of its own instead of following
// the pitch. The envelope's smoothing width follows the fundamental, fixed or estimated.

namespace
{
// Keeps the divisions by the envelope finite where it is zero.
constexpr float envelopeGuard = 1e-30f;
// The estimator's running average moves a quarter of the way toward each block's value.
constexpr double baseEstimateStep = 0.25;
// Levels, relative to the strongest maximum, above which the second and third maxima count.
constexpr double secondMaximumLevel = 0.1;
constexpr double thirdMaximumLevel = 0.01;

/** The strongest maximum's bin reduced modulo its distance to another maximum, when that distance
    lies strictly between an eighth and seven eighths of the bin: the maxima are then taken for
    neighbouring harmonics, and the remainder for the fundamental. */
int reducedByHarmonicSpacing (int strongest, int other)
{
    const int distance = std::abs (strongest - other);
    if (distance > strongest / 8 && distance < (7 * strongest) / 8)
        return strongest % distance;
    return strongest;
}

/** One step of a running average toward target: the difference in float, the step in double. */
float movedToward (float running, float target)
{
    const float difference = target - running;
    return static_cast<float> (static_cast<double> (running) + static_cast<double> (difference) * baseEstimateStep);
}

/** Sweeps from the top bin down and back up, carrying value; keep (product, bin) picks the new value. */
template <typename Keep>
float zigZagSweep (std::vector<float>& envelope, std::size_t bins, float factor, float value, Keep keep)
{
    for (std::size_t b = bins; b-- > 0;)
    {
        value = keep (value * factor, envelope[b]);
        envelope[b] = value;
    }
    for (std::size_t b = 0; b < bins; ++b)
    {
        value = keep (value * factor, envelope[b]);
        envelope[b] = value;
    }
    return value;
}
} // namespace

void PitchShiftEngine::setFormantRatio (float ratio)
{
    // A ratio that is not a positive finite number would place the envelope nowhere (or everywhere).
    if (! (std::isfinite (ratio) && ratio > 0.0f))
        return;
    formantRatio = ratio;
    inverseFormantRatio = 1.0f / ratio;
}

void PitchShiftEngine::setKeepFormantWithPitch (bool keep)
{
    keepFormantWithPitch = keep;
}

void PitchShiftEngine::setFormantBaseFrequency (float cyclesPerSample)
{
    formantBaseFrequency = std::isfinite (cyclesPerSample) ? cyclesPerSample : 0.0f;
}

void PitchShiftEngine::formantStep (int step)
{
    switch (step)
    {
        case 0: return buildFormantEnvelope();
        case 1: return smoothFormantEnvelope();
        case 2: return correctFormantPowers();
        default: return;
    }
}

void PitchShiftEngine::buildFormantEnvelope()
{
    const auto bins = static_cast<std::size_t> (binCount);
    std::fill (formantEnvelope.begin(), formantEnvelope.end(), 0.0f);
    for (std::size_t c = 0; c < static_cast<std::size_t> (channelCount); ++c)
    {
        const auto* bands = bandStates.data() + c * bins;
        for (std::size_t b = 0; b < bins; ++b)
            formantEnvelope[b] += bands[b].power;
    }

    formantBaseBin = static_cast<float> (transform.fftSize) * formantBaseFrequency - 0.5f;
    if (formantBaseFrequency <= 0.0f)
        formantBaseBin = estimateFormantBase();

    // A fixed fundamental below half a bin would give a negative decay, which turns the envelope
    // negative and the powers with it; no smoothing at all is the nearest sound width.
    formantBaseBin = std::max (formantBaseBin, 0.0f);
}

float PitchShiftEngine::estimateFormantBase()
{
    const auto& env = formantEnvelope;
    const auto level = [&env] (int bin) { return env[static_cast<std::size_t> (bin)]; };

    // All three start at bin 0, so a maximum must rise above bin 0 to take a place; the strict
    // comparisons keep an earlier maximum ahead of an equal later one.
    int strongest = 0;
    int second = 0;
    int third = 0;
    for (int i = 1; i + 1 < binCount; ++i)
    {
        const bool isMaximum = level (i - 1) <= level (i) && level (i + 1) < level (i);
        if (! isMaximum || ! (level (i) > level (third)))
            continue;

        if (level (i) > level (second))
        {
            third = second;
            if (level (i) > level (strongest))
            {
                second = strongest;
                strongest = i;
            }
            else
            {
                second = i;
            }
        }
        else
        {
            third = i;
        }
    }

    const float strength = level (strongest);
    int base = strongest;
    if (static_cast<double> (level (second)) > secondMaximumLevel * static_cast<double> (strength))
    {
        base = reducedByHarmonicSpacing (base, second);
        if (static_cast<double> (level (third)) > thirdMaximumLevel * static_cast<double> (strength))
            base = reducedByHarmonicSpacing (base, third);
    }

    baseEstimateSum = movedToward (baseEstimateSum, static_cast<float> (base) * strength);
    baseEstimateWeight = movedToward (baseEstimateWeight, strength);

    // One non-finite spectrum would otherwise stay in the average until the next clear.
    if (! (std::isfinite (baseEstimateSum) && std::isfinite (baseEstimateWeight)))
    {
        baseEstimateSum = 0.0f;
        baseEstimateWeight = 0.0f;
    }

    return baseEstimateSum / (baseEstimateWeight + envelopeGuard);
}

void PitchShiftEngine::smoothFormantEnvelope()
{
    // Each peak is first spread outward with a decay of q per bin, then the result is brought back
    // down with a growth of 1 / q per bin; the running value is carried through all eight sweeps.
    const auto bins = static_cast<std::size_t> (binCount);
    const auto decay = static_cast<float> (1.0 - 1.0 / (static_cast<double> (formantBaseBin) * 0.5 + 1.0));
    const float growth = 1.0f / decay;
    const auto larger = [] (float product, float bin) { return product > bin ? product : bin; };
    const auto smaller = [] (float product, float bin) { return product < bin ? product : bin; };

    float value = 0.0f;
    for (int pass = 0; pass < 2; ++pass)
        value = zigZagSweep (formantEnvelope, bins, decay, value, larger);
    for (int pass = 0; pass < 2; ++pass)
        value = zigZagSweep (formantEnvelope, bins, growth, value, smaller);
}

void PitchShiftEngine::correctFormantPowers()
{
    const int bins = binCount;
    const auto bandCount = static_cast<std::size_t> (bins);
    const float fftSize = static_cast<float> (transform.fftSize);
    const auto& env = formantEnvelope;

    for (int b = 0; b < bins; ++b)
    {
        // The source of this bin's envelope: its own frequency (or where the pitch moves it), taken
        // back through the ratio-and-ceiling map with the formant ratio.
        const float frequency = (static_cast<float> (b) + 0.5f) / fftSize;
        const float moved = keepFormantWithPitch ? mapFrequency (frequency) : frequency;
        float source = moved * inverseFormantRatio;
        if (source > scaleCeiling)
            source = ((1.0f - formantRatio) * scaleCeiling) + moved;
        const float position = fftSize * source - 0.5f;

        // The two zero entries past the top bin make every position from the top bin on read 0.
        float value = 0.0f;
        if (position >= 0.0f)
        {
            const float clamped = std::min (static_cast<float> (bins), position);
            const float lowerPosition = std::floor (clamped);
            const auto lower = static_cast<std::size_t> (lowerPosition);
            value = (env[lower + 1] - env[lower]) * (clamped - lowerPosition) + env[lower];
        }

        // Where the envelope is zero the powers are zero too; the bound keeps a loud source from
        // overflowing the scale to infinity, which zero times would turn into NaN.
        const float scale = std::min (value / (env[static_cast<std::size_t> (b)] + envelopeGuard),
                                      std::numeric_limits<float>::max());
        for (std::size_t c = 0; c < static_cast<std::size_t> (channelCount); ++c)
            bandStates[c * bandCount + static_cast<std::size_t> (b)].power *= scale;
    }
}
