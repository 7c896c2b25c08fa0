#pragma once

#include <vector>

/**
    The dry signal of a latent effect, delayed by the effect's latency, and the crossfade between
    it and the effect's output.

    Usage: prepare(channels, latency, fadeLength) off the audio thread; then, for every block,
    delay() the host's audio in place (it becomes the dry signal, time-aligned with the effect's
    output) and mix() the effect's output into it. The delay runs on every block, whatever the
    mix, so that the dry signal is current whenever a fade towards it starts.

    The mix moves one fade step per sample towards the signal asked for, in a straight line
    (equal gain): over the fade every output sample lies between the dry and the wet sample, so
    a fade never lifts a peak above both signals. Fully dry, the output is the input delayed by
    exactly the latency, sample for sample; fully wet, it is the wet sample times its gain, as
    if no dry path existed. A request that reverses a running fade turns it around where it is.

    Allocation: prepare() only; every block call takes any number of samples without growing.
    Threads: prepare() and clear() must not overlap the block calls; no locks inside.
*/
class DelayedDryPath
{
public:
    /** Sizes the delay for the given channels and latency (in samples), sets the fade's length
        (at least one sample) and clears the path. */
    void prepare (int numChannels, int latencySamples, int fadeSamples);

    /** Fills the delay with silence and lets the next mix() start at the signal it asks for,
        without a fade: after a clear both signals start from silence. */
    void clear();

    /** Replaces numSamples of the first numChannels channels (at most the prepared count) with
        their values one latency earlier. */
    void delay (float* const* channels, int numChannels, int numSamples);

    /** Moves the mix towards the wet signal (wetWanted) or the dry one and writes the result over
        the dry samples in channels: dry × (1 − w) + wet × wetGain × w, w being the fade's share. */
    void mix (float* const* channels, const std::vector<std::vector<float>>& wet, float wetGain, int numChannels,
              int numSamples, bool wetWanted);

    int latency() const { return latencySamples; }
    int fadeLength() const { return fadeSamples; }

private:
    void fade (float* output, const float* wet, float wetGain, int count, int step) const;

    std::vector<std::vector<float>> delayLines;
    int latencySamples = 0;
    int ringPosition = 0;
    int fadeSamples = 1;
    /** Fade steps taken towards the wet signal: 0 is fully dry, fadeSamples fully wet. */
    int fadePosition = 0;
    /** False after a clear: the next mix() jumps to the signal it asks for. */
    bool isSettled = false;
};
