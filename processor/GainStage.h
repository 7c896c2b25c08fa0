#pragma once

#include <vector>

/**
    The gain that follows the pitch shifter: it matches the loudness of the shifted signal to the
    input's and holds the shifted signal's estimated peak at a ceiling of 0.966051 (-0.3 dBFS).

    Usage: prepare(channels, sampleRate) off the audio thread; then, for every block, nextGain()
    with the block's input and the shifter's output for it, and scale that output by the gain it
    returns. One gain applies to all channels and samples of a block.

    The loudness match compares one-second averages of the block energies and keeps its target
    between 0.85 and 1.08. The peak is estimated between samples too (a Catmull-Rom spline through
    the scaled output, continuing from the previous block's last scaled sample); where it would
    pass the ceiling the target is pulled down, below the loudness range if need be. The gain falls
    to its target at once and rises towards it with a 0.25 s time constant.

    Allocation: prepare() only. Threads: prepare() and reset() must not overlap nextGain(); no
    locks inside.
*/
class GainStage
{
public:
    using Channels = std::vector<std::vector<float>>;

    /** Sizes the stage for the given channels and sample rate and starts it afresh. */
    void prepare (int numChannels, double sampleRate);

    /** Forgets every block seen so far, as a new preparation would, keeping the sizes. */
    void reset();

    /** Takes numSamples of the first numChannels channels (at most the prepared count) of the
        block's input and of the shifter's output for it; returns the gain for that output. */
    float nextGain (const Channels& input, const Channels& output, int numChannels, int numSamples);

    float inputEnergy() const { return smoothedInputEnergy; }
    float outputEnergy() const { return smoothedOutputEnergy; }
    /** The gain that the last block got; 1 after preparation or reset. */
    float gain() const { return outputGain; }
    /** Per channel, the last sample of the last block's output after its gain. */
    const std::vector<float>& previousOutputSamples() const { return previousOutputs; }

private:
    void updateEnergies (float sumIn, float sumOut, int numSamples);
    float loudnessGain() const;
    float estimatePeak (const Channels& output, float gainToTry, int numChannels, int numSamples) const;
    void smoothTowards (float target, int numSamples);

    double sampleRate = 0.0;
    float smoothedInputEnergy = 0.0f;
    float smoothedOutputEnergy = 0.0f;
    float outputGain = 1.0f;
    std::vector<float> previousOutputs;
};
