/*
 * Turns each call's input into pitch-shifted output. Output is produced in blocks one hop apart:
 * startBlock feeds the input up to the block's matching point and plans its steps, runBlockStep
 * runs them in a fixed order, and takeOutputRun copies the finished output ring to the caller. The
 * steps run either all at the block's first sample or, when spreadWork is set, a share per output
 * sample, with snapshots keeping reads steady meanwhile. feederInputs and fedUpTo are valid only
 * inside process. Long digital silence and unusable buffers bypass the transform with a plain
 * copy.
 */
#include "PitchShiftEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace
{
// Below this energy summed over a whole call, the call counts as digital silence.
constexpr float silenceEnergy = 1e-15f;

using ChannelArrays = std::vector<std::vector<float>>;

// True when each of the first channels arrays holds at least count samples; further arrays are not
// checked, and count must already be non-negative.
bool holdsChannels (const ChannelArrays& arrays, std::size_t channels, int count)
{
    if (arrays.size() < channels)
        return false;
    const auto needed = static_cast<std::size_t> (count);
    return std::all_of (arrays.begin(), arrays.begin() + static_cast<std::ptrdiff_t> (channels),
                        [needed] (const std::vector<float>& channel) { return channel.size() >= needed; });
}

float inputEnergy (const ChannelArrays& inputs, std::size_t channels, int count)
{
    // One accumulator in stream order: the threshold is exact for the sum as defined.
    float sum = 0.0f;
    for (std::size_t c = 0; c < channels; ++c)
        for (int i = 0; i < count; ++i)
            sum += inputs[c][static_cast<std::size_t> (i)] * inputs[c][static_cast<std::size_t> (i)];
    return sum;
}

// Saturates instead of wrapping, so offsets and differences that leave the int range stop at its
// ends.
int clampToInt (long long value)
{
    return static_cast<int> (std::clamp<long long> (value, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
}
} // namespace

void PitchShiftEngine::process (const std::vector<std::vector<float>>& inputs, int inputCount,
                                std::vector<std::vector<float>>& outputs, int outputCount)
{
    // A negative count asks for nothing; taking it as 0 keeps the input offsets from running backwards.
    inputCount = std::max (inputCount, 0);
    outputCount = std::max (outputCount, 0);
    const auto channels = static_cast<std::size_t> (channelCount);

    // The fallback changes no engine state and copies over as many channels as both sides hold,
    // which may differ from channelCount.
    if (! prepared || ! holdsChannels (inputs, channels, inputCount) || ! holdsChannels (outputs, channels, outputCount))
    {
        passThrough (inputs, inputCount, outputs, outputCount, std::min (inputs.size(), outputs.size()));
        return;
    }

    // Lets feedInput read this call's input; fedUpTo counts how much of it has already gone into
    // the transform.
    feederInputs = &inputs;
    fedUpTo = 0;

    const float energy = inputEnergy (inputs, channels, inputCount);
    const bool silent = energy < silenceEnergy;

    // silentSamples is checked before this call is added, so bypassing starts on the call after
    // two window lengths of silence have been counted (2048 samples for a 1024-sample window).
    // silenceArmed makes the reset happen once per silent stretch.
    if (silent && silentSamples >= 2 * transform.windowLength)
    {
        if (silenceArmed)
        {
            silenceArmed = false;
            resetProgress();
            zeroBandStates();
        }
        passThrough (inputs, inputCount, outputs, outputCount, channels);
        // The bypassed input still enters the input ring, so the ring holds recent samples when
        // sound returns.
        feedInput (inputCount);
        feederInputs = nullptr;
        return;
    }

    if (silent)
    {
        silentSamples += static_cast<std::uint64_t> (inputCount);
    }
    else
    {
        silenceArmed = true;
        silentSamples = 0;
    }

    const auto hop = transform.hopSamples;

    for (int i = 0; i < outputCount;)
    {
        // Left at 0 when no block starts and work is unspread, so no step runs.
        std::uint64_t stepLimit = 0;
        if (progress.samplesSinceBlock >= hop)
        {
            startBlock (i, inputCount, outputCount);
            stepLimit = progress.blockStepCount;
        }

        if (spreadWork)
        {
            // The share of steps due by this sample, growing with the hop's progress. With hop 256
            // and 40 steps: at sample 0 it is floor(40.999 / 256) = 0, at sample 127 it is 20, and
            // at sample 255 floor(40.999) = 40, so every step has run by the hop's last sample.
            const auto spread = std::floor ((static_cast<float> (progress.samplesSinceBlock + 1) / static_cast<float> (hop))
                                            * (static_cast<float> (progress.blockStepCount) + 0.999f));
            stepLimit = std::min (static_cast<std::uint64_t> (spread), progress.blockStepCount);
        }

        while (progress.blockStepIndex < stepLimit)
            runBlockStep (progress.blockStepIndex++);

        // Unspread, a block's steps all ran at its first sample, so the rest of the hop is read in one run.
        const auto untilNextBlock = spreadWork ? 1 : hop - progress.samplesSinceBlock;
        // Unspread, the whole rest of the hop is taken at once; the run never passes the end of
        // the caller's output.
        const int run = static_cast<int> (std::min<std::uint64_t> (untilNextBlock, static_cast<std::uint64_t> (outputCount - i)));
        progress.samplesSinceBlock += static_cast<std::uint64_t> (run);

        // While swapped, takeOutputRun reads the output as it stood at the block's start, since
        // the synthesis steps still in progress rewrite the live ring.
        if (spreadWork)
            std::swap (outputSnapshot, transform.outputRing);

        takeOutputRun (outputs, i, run);

        if (spreadWork)
            std::swap (outputSnapshot, transform.outputRing);

        i += run;
    }

    feedInput (inputCount);
    // Makes the last block's offset relative to the next call's input: a block at 300 in a
    // 512-sample call becomes -212, so a next block at 44 measures an interval of 256.
    lastInputOffset = clampToInt (static_cast<long long> (lastInputOffset) - inputCount);
    feederInputs = nullptr;
}

// Divides each ring sample by its window gain and splits the copy where the ring wraps: with
// length 1024, readPos 1000 and count 64, it copies 24 samples, then 40 from position 0.
void PitchShiftEngine::takeOutputRun (std::vector<std::vector<float>>& outputs, int first, int count)
{
    // Sample by sample this is the transform's takeOutputSample for every channel, then
    // advanceOutput (1); here the ring's wrap point is found once per run.
    const auto& ring = transform.outputRing;
    const auto length = transform.windowLength;
    const float* gains = ring.windowGain.data();

    for (std::size_t c = 0; c < static_cast<std::size_t> (channelCount); ++c)
    {
        const float* samples = ring.samples.data() + c * length;
        float* output = outputs[c].data() + first;
        auto position = ring.readPos;

        for (int done = 0; done < count;)
        {
            const auto stretch = static_cast<int> (std::min<std::uint64_t> (length - position, static_cast<std::uint64_t> (count - done)));
            for (int j = 0; j < stretch; ++j)
                output[done + j] = samples[position + static_cast<std::uint64_t> (j)] / gains[position + static_cast<std::uint64_t> (j)];
            done += stretch;
            position = (position + static_cast<std::uint64_t> (stretch)) % length;
        }
    }

    transform.advanceOutput (static_cast<std::uint64_t> (count));
}

void PitchShiftEngine::startBlock (int outputIndex, int inputCount, int outputCount)
{
    progress.blockStepIndex = 0;
    progress.blockStepCount = 0;
    progress.samplesSinceBlock = 0;

    const auto hop = transform.hopSamples;
    // Places the block in the input in proportion to its place in the output: output index 256 of
    // 1024 with 512 inputs gives offset 128.
    const int inputOffset = static_cast<int> (std::round ((static_cast<float> (outputIndex) * static_cast<float> (inputCount))
                                                          / static_cast<float> (outputCount)));
    const int inputInterval = clampToInt (static_cast<long long> (inputOffset) - lastInputOffset);
    lastInputOffset = inputOffset;

    // The input ring then ends at the block's own input point, and the snapshot below keeps it
    // there for analyses spread over the hop.
    feedInput (inputOffset);

    inputSnapshot = transform.inputRing;
    if (spreadWork)
    {
        outputSnapshot = transform.outputRing;
        // The live ring moves on by the whole hop now; the samples of this hop are then read from
        // outputSnapshot.
        transform.advanceOutput (hop);
    }

    // With no forward movement and no seek, the spectra from earlier blocks are used again and the
    // analysis steps are left out.
    progress.analyseNewInput = seekPending || inputInterval > 0;
    progress.remapsFrequencies = static_cast<bool> (customMap) || ! (pitchRatio == 1.0f);

    if (progress.analyseNewInput)
    {
        const long long hopOffset = static_cast<long long> (inputInterval) - static_cast<long long> (hop);
        // Only an interval that matches the hop to within one sample can take the previous block's
        // spectrum as the one a hop earlier; otherwise the earlier spectrum is analysed anew, a
        // hop back.
        progress.analysePreviousInput = seekPending || std::llabs (hopOffset) > 1;
        // Each analysis takes one step per analysed channel plus one step that copies the spectra.
        progress.blockStepCount += (progress.analysePreviousInput ? 2u : 1u) * (transform.analysisChannels + 1);
    }

    progress.shapesFormants = formantRatio != 1.0f || (keepFormantWithPitch && progress.remapsFrequencies);
    progress.timeRatio = seekPending ? seekTimeRatio
                                     : static_cast<float> (hop) / std::max (static_cast<float> (inputInterval), 1.0f);
    seekPending = false;

    const auto channels = static_cast<std::uint64_t> (channelCount);
    // Map, channel predictions, peak locks and eight chunks always; analysis and formant steps as flagged.
    spectralStepCount = (progress.remapsFrequencies ? 4u : 0u) + channels + 10 + (progress.analyseNewInput ? 1u : 0u)
                        + (progress.shapesFormants ? 3u : 0u);
    // One step copies the output spectra back, then one step follows for each synthesised channel;
    // these counts must match the order in runBlockStep.
    progress.blockStepCount += spectralStepCount + transform.synthesisChannels + 1;
}

// Maps the flat step index onto the block's stages in order. With 2 analysed channels and both
// analyses, steps 0 and 1 analyse a hop back, step 2 copies into previousSpectrum, steps 3 and 4
// analyse the current input, step 5 copies, and spectral steps follow.
void PitchShiftEngine::runBlockStep (std::uint64_t step)
{
    const auto analysed = transform.analysisChannels;

    if (progress.analyseNewInput && progress.analysePreviousInput)
    {
        if (step < analysed)
            return analyseChannelOnSnapshot (step, transform.hopSamples);
        step -= analysed;
        if (step == 0)
            return copyAnalysedSpectra (true);
        step -= 1;
    }

    if (progress.analyseNewInput)
    {
        if (step < analysed)
            return analyseChannelOnSnapshot (step, 0);
        step -= analysed;
        if (step == 0)
            return copyAnalysedSpectra (false);
        step -= 1;
    }

    if (step < spectralStepCount)
        return spectralStep (step);
    step -= spectralStepCount;

    if (step == 0)
        return copyOutputSpectraToTransform();
    step -= 1;

    if (step < transform.synthesisChannels)
        transform.synthesiseChannel (step);
}

void PitchShiftEngine::analyseChannelOnSnapshot (std::uint64_t channel, std::uint64_t samplesBack)
{
    // Analyses read the input as it stood when the block started, even when spread over the hop.
    std::swap (inputSnapshot, transform.inputRing);
    transform.analyseChannel (channel, samplesBack);
    std::swap (inputSnapshot, transform.inputRing);
}

void PitchShiftEngine::copyAnalysedSpectra (bool intoPreviousSpectrum)
{
    const auto bands = bandStates.size();
    if (intoPreviousSpectrum)
        for (std::size_t i = 0; i < bands; ++i)
            bandStates[i].previousSpectrum = transform.spectra[i];
    else
        for (std::size_t i = 0; i < bands; ++i)
            bandStates[i].spectrum = transform.spectra[i];
}

void PitchShiftEngine::copyOutputSpectraToTransform()
{
    // Bins carry their phase and power from block to block, so one non-finite input sample would
    // otherwise poison every later block. Multiplying by zero turns only infinities and NaNs into
    // NaN, which the sum then keeps.
    float poison = 0.0f;
    const auto bands = bandStates.size();
    for (std::size_t i = 0; i < bands; ++i)
    {
        const auto& band = bandStates[i];
        transform.spectra[i] = band.outputSpectrum;
        poison += (band.outputSpectrum.real() + band.outputSpectrum.imag() + band.previousSpectrum.real()
                   + band.previousSpectrum.imag())
                  * 0.0f;
    }

    if (std::isnan (poison))
        dropCarriedSpectra();
}

// Clears every carried state together, so the next block starts afresh as after a clear.
void PitchShiftEngine::dropCarriedSpectra()
{
    zeroBandStates();
    std::fill (predictions.begin(), predictions.end(), BandPrediction {});
    std::fill (transform.spectra.begin(), transform.spectra.begin() + static_cast<std::ptrdiff_t> (bandStates.size()),
               std::complex<float> {});
}

// Pushes at most the staging buffer's length, and takes the newest samples before upTo: with 1024
// staged, fedUpTo 0 and upTo 3000, samples 1976 to 2999 go in and the older ones are skipped. An
// upTo at or below fedUpTo pushes nothing but still sets fedUpTo.
void PitchShiftEngine::feedInput (int upTo)
{
    const int staged = static_cast<int> (inputStaging.size());
    const int count = std::min (clampToInt (static_cast<long long> (upTo) - fedUpTo), staged);

    if (count > 0)
    {
        const auto first = static_cast<std::size_t> (upTo - count);
        for (std::size_t c = 0; c < static_cast<std::size_t> (channelCount); ++c)
        {
            const auto& channel = (*feederInputs)[c];
            std::copy_n (channel.begin() + static_cast<std::ptrdiff_t> (first), count, inputStaging.begin());
            transform.pushInput (c, inputStaging.data(), static_cast<std::uint64_t> (count));
        }
        transform.advanceInput (static_cast<std::uint64_t> (count));
    }

    fedUpTo = upTo;
}

void PitchShiftEngine::passThrough (const std::vector<std::vector<float>>& inputs, int inputCount,
                                    std::vector<std::vector<float>>& outputs, int outputCount, std::size_t channels) const
{
    for (std::size_t c = 0; c < channels; ++c)
    {
        const auto readable = std::min (static_cast<std::size_t> (inputCount), inputs[c].size());
        const auto writable = std::min (static_cast<std::size_t> (outputCount), outputs[c].size());
        auto& output = outputs[c];

        if (readable == 0)
        {
            // With no input to read, the output reads as zero.
            std::fill_n (output.begin(), writable, 0.0f);
            continue;
        }

        // Longer outputs repeat the input from its start.
        for (std::size_t i = 0; i < writable; i += readable)
            std::copy_n (inputs[c].begin(), std::min (readable, writable - i), output.begin() + static_cast<std::ptrdiff_t> (i));
    }
}
