#include "DelayedDryPath.h"

#include <algorithm>
#include <cstdlib>

void DelayedDryPath::prepare (int numChannels, int latencySamplesToUse, int fadeSamplesToUse)
{
    latencySamples = std::max (latencySamplesToUse, 0);
    fadeSamples = std::max (fadeSamplesToUse, 1);
    delayLines.resize ((size_t) std::max (numChannels, 0));

    for (auto& line : delayLines)
        line.resize ((size_t) latencySamples);

    clear();
}

void DelayedDryPath::clear()
{
    for (auto& line : delayLines)
        std::fill (line.begin(), line.end(), 0.0f);

    ringPosition = 0;
    isSettled = false;
}

void DelayedDryPath::delay (float* const* channels, int numChannels, int numSamples)
{
    if (latencySamples == 0 || numSamples <= 0)
        return;

    const int channelsToDelay = std::min (numChannels, (int) delayLines.size());

    for (int channel = 0; channel < channelsToDelay; ++channel)
    {
        // The ring holds the last latencySamples inputs, oldest at ringPosition: each output sample
        // takes the oldest and leaves the new input in its place.
        float* audio = channels[channel];
        float* line = delayLines[(size_t) channel].data();
        int position = ringPosition;

        for (int done = 0; done < numSamples;)
        {
            const int run = std::min (numSamples - done, latencySamples - position);
            std::swap_ranges (audio + done, audio + done + run, line + position);
            done += run;
            position = position + run == latencySamples ? 0 : position + run;
        }
    }

    ringPosition = (int) (((long long) ringPosition + numSamples) % latencySamples);
}

void DelayedDryPath::mix (float* const* channels, const std::vector<std::vector<float>>& wet, float wetGain,
                          int numChannels, int numSamples, bool wetWanted)
{
    const int target = wetWanted ? fadeSamples : 0;

    if (! isSettled)
    {
        fadePosition = target;
        isSettled = true;
    }

    const int step = wetWanted ? 1 : -1;
    const int fadingSamples = std::min (std::max (numSamples, 0), std::abs (target - fadePosition));

    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* output = channels[channel];
        const float* wetChannel = wet[(size_t) channel].data();
        fade (output, wetChannel, wetGain, fadingSamples, step);

        // Past the fade a dry output is already in place; a wet one is written as it stands.
        if (wetWanted)
            for (int i = fadingSamples; i < numSamples; ++i)
                output[i] = wetChannel[i] * wetGain;
    }

    fadePosition += step * fadingSamples;
}

void DelayedDryPath::fade (float* output, const float* wet, float wetGain, int count, int step) const
{
    const float stepShare = 1.0f / (float) fadeSamples;

    for (int i = 0; i < count; ++i)
    {
        // At either end the share is exactly 0 or 1, so a finished fade hands over the signal
        // itself, not a rounded blend.
        const int position = fadePosition + step * (i + 1);
        const float wetShare = position == fadeSamples ? 1.0f : (float) position * stepShare;
        output[i] = output[i] * (1.0f - wetShare) + wet[i] * wetGain * wetShare;
    }
}
