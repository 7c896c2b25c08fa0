#include "GainStage.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float energyFloor = 1.0e-10f;
constexpr float lowestGain = 0.85f;
constexpr float highestGain = 1.08f;
constexpr float peakCeiling = 0.966051f;
constexpr double gainRiseSeconds = 0.25;

float clampGain (float gain)
{
    if (gain < lowestGain)
        return lowestGain;
    if (gain > highestGain)
        return highestGain;
    return gain;
}

/** Largest magnitude of the Catmull-Rom spline through p0..p3 at a quarter, half and three quarters
    of the way from p1 to p2. */
float splinePeakBetween (float p0, float p1, float p2, float p3)
{
    const float a = ((2.0f * p0 - 5.0f * p1) + 4.0f * p2) - p3;
    const float b = ((3.0f * p1 - p0) - 3.0f * p2) + p3;
    float peak = 0.0f;

    for (const auto [t, t2, t3] : { std::array<float, 3> { 0.25f, 0.0625f, 0.015625f },
                                    std::array<float, 3> { 0.5f, 0.25f, 0.125f },
                                    std::array<float, 3> { 0.75f, 0.5625f, 0.421875f } })
    {
        const float value = 0.5f * ((a * t2 + ((p2 - p0) * t + 2.0f * p1)) + b * t3);
        peak = std::max (peak, std::abs (value));
    }

    return peak;
}

/** The block's sum of squares: one float accumulator, channel by channel, sample by sample. */
float sumOfSquares (const GainStage::Channels& channels, int numChannels, int numSamples)
{
    float sum = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* samples = channels[(size_t) channel].data();

        for (int i = 0; i < numSamples; ++i)
            sum += samples[i] * samples[i];
    }

    return sum;
}
} // namespace

void GainStage::prepare (int numChannels, double sampleRateToUse)
{
    sampleRate = sampleRateToUse;
    previousOutputs.assign ((size_t) std::max (numChannels, 0), 0.0f);
    reset();
}

void GainStage::reset()
{
    smoothedInputEnergy = 0.0f;
    smoothedOutputEnergy = 0.0f;
    outputGain = 1.0f;
    std::fill (previousOutputs.begin(), previousOutputs.end(), 0.0f);
}

float GainStage::nextGain (const Channels& input, const Channels& output, int numChannels, int numSamples)
{
    numChannels = std::min (numChannels, (int) previousOutputs.size());

    if (numSamples <= 0 || numChannels <= 0)
        return outputGain;

    updateEnergies (sumOfSquares (input, numChannels, numSamples), sumOfSquares (output, numChannels, numSamples), numSamples);

    float target = loudnessGain();
    const float peak = estimatePeak (output, target, numChannels, numSamples);

    // The ceiling wins over the loudness match: shifting scrambles phases, so dense material
    // (squares, limited masters) can come out far peakier than it went in, and its gain may have
    // to go well below the loudness range to keep the output under full scale.
    if (peak > peakCeiling)
        target = (peakCeiling / peak) * target;

    smoothTowards (target, numSamples);

    // The next block's peak estimate continues from this block's last scaled sample, heard or not.
    for (int channel = 0; channel < numChannels; ++channel)
        previousOutputs[(size_t) channel] = output[(size_t) channel][(size_t) numSamples - 1] * outputGain;

    return outputGain;
}

void GainStage::updateEnergies (float sumIn, float sumOut, int numSamples)
{
    const float a = std::exp (-(float) numSamples / (float) sampleRate);
    smoothedInputEnergy = a * smoothedInputEnergy + (1.0f - a) * sumIn;
    smoothedOutputEnergy = a * smoothedOutputEnergy + (1.0f - a) * sumOut;

    // Samples near the float limit overflow the sums; starting afresh keeps an infinite energy
    // from pinning the gain for ever after.
    if (! std::isfinite (smoothedInputEnergy) || ! std::isfinite (smoothedOutputEnergy))
        reset();
}

float GainStage::loudnessGain() const
{
    if (smoothedOutputEnergy > energyFloor && smoothedInputEnergy > energyFloor)
        return clampGain (std::sqrt (smoothedInputEnergy / smoothedOutputEnergy));

    return 1.0f;
}

float GainStage::estimatePeak (const Channels& output, float gainToTry, int numChannels, int numSamples) const
{
    float peak = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* y = output[(size_t) channel].data();
        float p0 = previousOutputs[(size_t) channel];

        for (int j = 0; j < numSamples; ++j)
        {
            const float p1 = gainToTry * y[j];
            peak = std::max (peak, std::abs (p1));

            if (j + 1 < numSamples)
            {
                const float p2 = gainToTry * y[j + 1];
                const float p3 = j + 2 < numSamples ? gainToTry * y[j + 2] : p2;
                peak = std::max (peak, splinePeakBetween (p0, p1, p2, p3));
            }

            p0 = p1;
        }
    }

    return peak;
}

void GainStage::smoothTowards (float target, int numSamples)
{
    if (outputGain > target)
    {
        outputGain = target;
    }
    else
    {
        const float r = std::exp (-(float) numSamples / (float) (sampleRate * gainRiseSeconds));
        // Rounding may land the blend a step above its target, and so above the ceiling's gain.
        outputGain = std::min ((1.0f - r) * target + r * outputGain, target);
    }
}
