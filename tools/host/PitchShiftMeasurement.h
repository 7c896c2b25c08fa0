#pragma once

#include <string>

namespace SignalAnalysis
{
/** How far the pitch of an output lies from its input's, measured partial by partial. */
struct PitchShiftMeasurement
{
    /** Frames measured: none when the signals are shorter than one frame. */
    int frames = 0;

    /** Steady partials found in the input, over all frames. */
    int steadyInputPartials = 0;

    /** Of those, the ones found again in the output: the count behind the figures below. */
    int partialsUsed = 0;

    /** Median, 10th and 90th percentile of the partials' shifts in cents (0 when none was used). */
    double medianCents = 0.0;
    double lowCents = 0.0;
    double highCents = 0.0;
};

/** Measures the pitch shift from input to output, two mono signals of numSamples samples aligned
    in time, of which the output should be the input moved by about expectedRatio.

    Both are cut into frames of 0.6 s, each analysed with three Blackman-Harris windows of 0.4 s a
    quarter window apart. A frame's steady input partials are the spectral peaks between 40 Hz and
    8 kHz that stand 20 dB above the local floor, are the strongest within 100 cents, have the
    window's shape (no wide vibrato, no close neighbour) and whose frequency, read from the phase
    advance between the windows, holds over the frame. Each is looked for in the output as the
    strongest peak within 60 cents of expectedRatio times its frequency (wide enough that an output
    left unshifted by 432/440 reads 0), no more than 20 dB weaker and steady too; its shift is
    1200 log2 (output frequency / input frequency). Not real-time safe: it allocates. */
PitchShiftMeasurement measurePitchShift (const float* input, const float* output, int numSamples,
                                         double sampleRate, double expectedRatio);

/** The measurement in words, for a person: the median shift with its spread and count, or why
    there is none. */
std::string describe (const PitchShiftMeasurement& measurement, double expectedRatio);
} // namespace SignalAnalysis
