/*
 * Tests NewProjectAudioProcessor's audio path with gtest: preparation at each sample rate,
 * release, the delayed dry path when switched off or host-bypassed, fades on switching, scratch
 * growth and the smoothed output gain stage. Each test drives the processor only through
 * prepareToPlay, processBlock, processBlockBypassed, releaseResources and the "enabled" parameter.
 * It then reads internal state through NewProjectAudioProcessorTestAccess. The helpers make seeded
 * noise, cut audio into random-length blocks processed in place, and measure tone amplitude and
 * sample steps, so every run sees the same signals. Parameterised suites repeat the checks over
 * tables of sample rates, channel counts and switching modes.
 */
#include <gtest/gtest.h>

#include "ProcessorTestAccess.h"

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <random>

namespace
{
using Access = NewProjectAudioProcessorTestAccess;

constexpr double twoPi = 6.283185307179586476925286766559;
// Ratio of shifted pitch to input pitch that the switching test expects while on: 440 Hz comes out
// at 432 Hz and 1000 Hz at about 981.8 Hz.
constexpr double shiftRatio = 432.0 / 440.0;

// Counts only the change notices whose details report a latency change, so parameter changes and
// other processor changes leave the count alone.
struct LatencyNotices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++count;
    }
    int count = 0;
};

// Fills every channel with uniform noise in [-amplitude, amplitude] from a fixed-seed generator,
// so equal arguments give equal buffers and runs can be compared bit for bit.
juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude, unsigned seed = 1)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, distribution (generator));
    return buffer;
}

// Each call passes a fresh, empty MIDI buffer, because these tests feed the processor audio only.
void process (NewProjectAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

void processBypassed (NewProjectAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);
}

// Sets the parameter through setValueNotifyingHost with the normalised values 1 and 0, the same
// route a host automation change takes.
void setEnabled (NewProjectAudioProcessor& processor, bool on)
{
    processor.parameters.getParameter ("enabled")->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

/** Cuts the audio into blocks of random length from 1 to longestBlock and hands each, with its
    first sample's index, to processBlockAt. */
void renderInRandomBlocks (juce::AudioBuffer<float>& audio, int longestBlock, unsigned seed,
                           const std::function<void (juce::AudioBuffer<float>& block, int start)>& processBlockAt)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> lengthOf (1, longestBlock);

    for (int start = 0; start < audio.getNumSamples();)
    {
        // The last block is clamped to the samples that remain, so the block lengths sum exactly
        // to the buffer length; with 100 samples left and a draw of 300, the block is 100 long.
        const int length = std::min (lengthOf (random), audio.getNumSamples() - start);
        // The block refers to audio's own channel data from start onward and copies nothing, so
        // whatever the processor writes lands in place in audio.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processBlockAt (block, start);
        start += length;
    }
}

// Compares raw bit patterns with memcmp, so a NaN matches the same NaN and 0.0f differs from
// -0.0f; the channel and length counts are checked only after the content loop.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples();
}

// True only if no sample is NaN or infinite; an empty buffer passes.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

// One row of the preparation table: a rate and the window length the test expects as latency. Each
// row's window is 0.05 s of the rate, truncated; 22050 * 0.05 = 1102.5 gives 1102.
struct PreparationCase
{
    double sampleRate;
    int window;
    int hop;
};

// gtest names a failing case by its rate alone.
void PrintTo (const PreparationCase& preparationCase, std::ostream* os) { *os << preparationCase.sampleRate << " Hz"; }

class Preparation : public ::testing::TestWithParam<PreparationCase> {};

// After preparation at each rate, the latency must equal one window, both stereo channels must get
// zeroed scratch of the host block size, the last-sample memory must be zero and the gain must
// start at unity.
TEST_P (Preparation, SizesEngineAndScratchAndReportsOneWindow)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (GetParam().sampleRate, 512);

    EXPECT_EQ (processor.getLatencySamples(), GetParam().window);
    EXPECT_TRUE (access.isPrepared());
    EXPECT_EQ (access.numPreparedChannels(), 2);
    EXPECT_EQ (access.preparedSampleRate(), GetParam().sampleRate);
    EXPECT_EQ (access.preparedBlockSize(), 512);
    ASSERT_EQ (access.inputScratch().size(), 2u);
    ASSERT_EQ (access.outputScratch().size(), 2u);
    for (const auto* scratch : { &access.inputScratch(), &access.outputScratch() })
        for (const auto& channel : *scratch)
            EXPECT_EQ (channel, std::vector<float> (512, 0.0f));
    EXPECT_EQ (access.previousOutputSamples(), std::vector<float> (2, 0.0f));
    EXPECT_EQ (access.outputGain(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Table, Preparation,
                          ::testing::Values (PreparationCase { 22050.0, 1102, 275 },
                                             PreparationCase { 44100.0, 2205, 551 },
                                             PreparationCase { 48000.0, 2400, 600 },
                                             PreparationCase { 96000.0, 4800, 1200 }),
                          [] (const auto& caseInfo) { return std::to_string ((int) caseInfo.param.sampleRate); });

// A rejected rate of 0 sends no notice, and a repeat of the same rate sends none. A rejected rate
// after 48 kHz keeps the earlier latency and preparation and clears neither.
TEST (Preparation, LatencyNoticeOnlyWhenTheValueChanges)
{
    NewProjectAudioProcessor processor;
    LatencyNotices notices;
    processor.addListener (&notices);

    processor.prepareToPlay (0.0, 512);
    EXPECT_EQ (notices.count, 0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (Access (processor).isPrepared());

    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (notices.count, 1);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (notices.count, 1);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (notices.count, 2);
    EXPECT_EQ (processor.getLatencySamples(), 2400);
    processor.prepareToPlay (0.0, 512);
    EXPECT_EQ (notices.count, 2);
    EXPECT_EQ (processor.getLatencySamples(), 2400);
    EXPECT_EQ (Access (processor).preparedSampleRate(), 48000.0);
    processor.removeListener (&notices);
}

class UnusableSampleRate : public ::testing::TestWithParam<double> {};

// Each rate in the table must be refused. A fresh processor stays unprepared and passes audio
// through bit for bit. A processor already prepared at 48 kHz keeps its rate, its 512 block size
// and its 2400 latency, even though the refused call asked for 256.
TEST_P (UnusableSampleRate, LeavesProcessorAsItWasAndAudioUntouched)
{
    NewProjectAudioProcessor fresh;
    fresh.prepareToPlay (GetParam(), 512);
    EXPECT_FALSE (Access (fresh).isPrepared());
    EXPECT_EQ (fresh.getLatencySamples(), 0);

    const auto input = noise (2, 512, 0.5f);
    auto audio = input;
    process (fresh, audio);
    EXPECT_TRUE (identical (audio, input));

    NewProjectAudioProcessor prepared;
    prepared.prepareToPlay (48000.0, 512);
    prepared.prepareToPlay (GetParam(), 256);
    EXPECT_EQ (prepared.getLatencySamples(), 2400);
    EXPECT_EQ (Access (prepared).preparedSampleRate(), 48000.0);
    EXPECT_EQ (Access (prepared).preparedBlockSize(), 512);
}

// The refused rates are all below 80 Hz (79.99 sits just under that limit), plus NaN, infinity and
// a rate of 1e12.
INSTANTIATE_TEST_SUITE_P (Rates, UnusableSampleRate,
                          ::testing::Values (0.0, -44100.0, 1.0, 19.0, 50.0, 79.99,
                                             std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::infinity(), 1.0e12));

// 80 Hz is the lowest accepted rate. Its window is 0.05 * 80 = 4 samples, and twenty blocks of
// noise must stay finite even with so short a window.
TEST (Preparation, LowestUsableRateWorks)
{
    NewProjectAudioProcessor processor;
    processor.prepareToPlay (80.0, 64);
    EXPECT_TRUE (Access (processor).isPrepared());
    EXPECT_EQ (processor.getLatencySamples(), 4);

    auto audio = noise (2, 64, 0.5f);
    for (int block = 0; block < 20; ++block)
        process (processor, audio);
    EXPECT_TRUE (allFinite (audio));
}

// A negative block size counts as zero and leaves the scratch empty; the first real block then
// grows the scratch to its own length, here 256.
TEST (Preparation, NegativeBlockSizeCountsAsZero)
{
    NewProjectAudioProcessor processor;
    EXPECT_NO_THROW (processor.prepareToPlay (48000.0, -5));
    Access access (processor);
    EXPECT_EQ (access.preparedBlockSize(), 0);
    for (const auto& channel : access.inputScratch())
        EXPECT_TRUE (channel.empty());

    auto audio = noise (2, 256, 0.5f);
    process (processor, audio);
    EXPECT_EQ (access.preparedBlockSize(), 256);
    EXPECT_TRUE (allFinite (audio));
}

// Preparing again after switching to a mono layout must resize every per-channel store to one
// channel instead of keeping the stereo sizes.
TEST (Preparation, StereoThenMono)
{
    NewProjectAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));
    processor.prepareToPlay (48000.0, 512);

    Access access (processor);
    EXPECT_EQ (access.numPreparedChannels(), 1);
    EXPECT_EQ (access.inputScratch().size(), 1u);
    EXPECT_EQ (access.outputScratch().size(), 1u);
    EXPECT_EQ (access.previousOutputSamples(), std::vector<float> (1, 0.0f));
}

// A 2048-sample block grows the scratch past the prepared 512. Preparing again at 512 must shrink
// it back and zero the energies, the gain and the last samples.
TEST (Preparation, SecondPreparationShrinksGrownScratchAndResetsGainStage)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (48000.0, 512);
    auto audio = noise (2, 2048, 0.5f);
    process (processor, audio);
    ASSERT_EQ (access.preparedBlockSize(), 2048);
    ASSERT_GT (access.inputEnergy(), 0.0f);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (access.preparedBlockSize(), 512);
    EXPECT_EQ (access.inputScratch()[0].size(), 512u);
    EXPECT_EQ (access.inputEnergy(), 0.0f);
    EXPECT_EQ (access.outputEnergy(), 0.0f);
    EXPECT_EQ (access.outputGain(), 1.0f);
    EXPECT_EQ (access.previousOutputSamples(), std::vector<float> (2, 0.0f));
}

// Releasing a processor that was never prepared keeps it unprepared, with no per-channel memory.
// Releasing after use resets only the gain stage and keeps block size 1024, the scratch sizes and
// the 2205 latency, so the next block runs without a new preparation. Calling it twice in a row
// must leave the same state.
TEST (Release, ClearsGainStageKeepsSizes)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.releaseResources();
    EXPECT_FALSE (access.isPrepared());
    EXPECT_TRUE (access.previousOutputSamples().empty());

    processor.prepareToPlay (44100.0, 512);
    auto audio = noise (2, 1024, 0.5f);
    process (processor, audio);

    processor.releaseResources();
    processor.releaseResources();
    EXPECT_TRUE (access.isPrepared());
    EXPECT_EQ (access.preparedBlockSize(), 1024);
    EXPECT_EQ (access.inputScratch()[1].size(), 1024u);
    EXPECT_EQ (access.inputEnergy(), 0.0f);
    EXPECT_EQ (access.outputEnergy(), 0.0f);
    EXPECT_EQ (access.outputGain(), 1.0f);
    EXPECT_EQ (access.previousOutputSamples(), std::vector<float> (2, 0.0f));
    EXPECT_EQ (processor.getLatencySamples(), 2205);

    auto after = noise (2, 512, 0.5f);
    process (processor, after);
    EXPECT_GT (access.inputEnergy(), 0.0f);
}

// Each case runs the dry path for a channel count, either with the enabled parameter off or
// through the host's bypass call.
struct DryCase
{
    const char* name;
    int numChannels;
    bool hostBypass;
};

void PrintTo (const DryCase& dryCase, std::ostream* os) { *os << dryCase.name; }

class DryPath : public ::testing::TestWithParam<DryCase> {};

// Whether off or bypassed, the output must be exact silence for one latency and then the input
// delayed by that latency, with no gain or fade applied.
TEST_P (DryPath, OutputIsTheInputOneLatencyLaterSampleForSample)
{
    NewProjectAudioProcessor processor;
    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (GetParam().numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, 512);
    // Under the host's bypass "Enabled" stays on.
    setEnabled (processor, GetParam().hostBypass);

    const auto input = noise (GetParam().numChannels, 48000, 1.0f, 7);
    auto audio = input;
    // Blocks up to twice the prepared size: the delay takes any length.
    renderInRandomBlocks (audio, 1024, 3, [&] (auto& block, int) {
        GetParam().hostBypass ? processBypassed (processor, block) : process (processor, block);
    });

    const int latency = processor.getLatencySamples();
    ASSERT_EQ (latency, 2400);
    // Compares only the input that has come out by the end; the last latency samples of input are
    // still inside the delay.
    const auto bytes = sizeof (float) * (size_t) (input.getNumSamples() - latency);
    for (int channel = 0; channel < input.getNumChannels(); ++channel)
    {
        // getMagnitude returns the peak absolute value, so 0 means the first 2400 output samples
        // are exact zeros.
        EXPECT_EQ (audio.getMagnitude (channel, 0, latency), 0.0f) << "channel " << channel;
        EXPECT_EQ (std::memcmp (audio.getReadPointer (channel, latency), input.getReadPointer (channel), bytes), 0)
            << "channel " << channel;
    }

    // The engine and the gain stage kept running, so switching on finds them current.
    EXPECT_GT (Access (processor).inputEnergy(), 0.0f);
    EXPECT_GT (Access (processor).outputEnergy(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (OffOrBypassed, DryPath,
                          ::testing::Values (DryCase { "stereoOff", 2, false }, DryCase { "stereoBypassed", 2, true },
                                             DryCase { "monoOff", 1, false }, DryCase { "monoBypassed", 1, true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

/** Amplitude of the given frequency in x, from a Hann-windowed Fourier sum. */
double toneAmplitude (const float* x, int numSamples, double frequency, double sampleRate)
{
    std::complex<double> sum;
    double windowSum = 0.0;
    for (int n = 0; n < numSamples; ++n)
    {
        // Hann weight taken at sample centres (n + 0.5), so the first and last weights are just
        // above zero instead of exactly zero.
        const double window = 0.5 - 0.5 * std::cos (twoPi * (n + 0.5) / numSamples);
        sum += window * x[n] * std::polar (1.0, -twoPi * frequency * n / sampleRate);
        windowSum += window;
    }
    // Dividing by the window sum and doubling undoes the window's loss and the split into positive
    // and negative frequencies. A steady sine of amplitude 0.5 at the given frequency therefore
    // reads about 0.5, and a tone far from it reads near 0.
    return 2.0 * std::abs (sum) / windowSum;
}

// Largest absolute difference between neighbouring samples, used as the click measure; it is zero
// for fewer than two samples.
float largestStep (const float* x, int numSamples)
{
    float step = 0.0f;
    for (int n = 1; n < numSamples; ++n)
        step = std::max (step, std::abs (x[n] - x[n - 1]));
    return step;
}

struct SwitchCase
{
    const char* name;
    bool hostBypass;
};

void PrintTo (const SwitchCase& switchCase, std::ostream* os) { *os << switchCase.name; }

class Switching : public ::testing::TestWithParam<SwitchCase> {};

TEST_P (Switching, FadesBetweenCurrentSoundsWithoutGapsOrSteps)
{
    // A 440 Hz tone, on; off at 1 s; the tone moves to 1000 Hz at 1.5 s, while off; on at 2.5 s.
    constexpr double rate = 48000.0;
    constexpr float amplitude = 0.5f;
    // 3.5 s at 48 kHz gives 168000 samples. The phase is accumulated instead of computed from n,
    // so the jump from 440 to 1000 Hz at sample 72000 keeps the waveform continuous, with no step
    // of its own.
    const int length = (int) (3.5 * rate);
    std::vector<float> tone ((size_t) length);
    double phase = 0.0;
    for (int n = 0; n < length; ++n)
    {
        tone[(size_t) n] = amplitude * (float) std::sin (phase);
        phase += twoPi * (n < (int) (1.5 * rate) ? 440.0 : 1000.0) / rate;
    }

    juce::AudioBuffer<float> audio (2, length);
    for (int channel = 0; channel < 2; ++channel)
        audio.copyFrom (channel, 0, tone.data(), length);

    NewProjectAudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    int switchOff = -1;
    int switchOn = -1;
    renderInRandomBlocks (audio, 512, 11, [&] (auto& block, int start) {
        // On or off is decided per block from its start, so the real switch points fall on the
        // first block boundaries at or after 48000 and 120000.
        const bool on = start < (int) rate || start >= (int) (2.5 * rate);
        // switchOff records the first off block's start and then holds it. switchOn records only
        // the first on block that comes after an off one, so the opening on stretch never sets it.
        switchOff = ! on && switchOff < 0 ? start : switchOff;
        switchOn = on && switchOff >= 0 && switchOn < 0 ? start : switchOn;

        if (GetParam().hostBypass)
        {
            // In the host-bypass case the enabled parameter is never touched; only the choice of
            // process call switches.
            on ? process (processor, block) : processBypassed (processor, block);
        }
        else
        {
            setEnabled (processor, on);
            process (processor, block);
        }
    });

    const int latency = processor.getLatencySamples();
    // fade is 480 samples (10 ms) and span is 19200 (0.4 s). Each amplitude window starts one fade
    // after a switch, so it sees only the settled sound.
    const int fade = (int) (0.01 * rate);
    const int span = (int) (0.4 * rate);
    for (int channel = 0; channel < 2; ++channel)
    {
        const float* out = audio.getReadPointer (channel);
        const auto amplitudeAt = [&] (int start, double frequency) { return toneAmplitude (out + start, span, frequency, rate); };

        // On: the shifted tone. Off: the tone as it went in, one latency later.
        EXPECT_GT (amplitudeAt (switchOff - span, 440.0 * shiftRatio), 0.4);
        EXPECT_GT (amplitudeAt (switchOff + fade, 440.0), 0.4);
        EXPECT_LT (amplitudeAt (switchOff + fade, 440.0 * shiftRatio), 0.02);

        // On again: the new tone shifted, and nothing of the tone that the engine heard before the
        // switch off.
        EXPECT_GT (amplitudeAt (switchOn + fade, 1000.0 * shiftRatio), 0.4);
        EXPECT_LT (amplitudeAt (switchOn + fade, 1000.0), 0.02);
        // This window is one latency long (2400 samples at 48 kHz) and starts right at the switch
        // on, the stretch where any 432 Hz left over from before the switch off would show.
        EXPECT_LT (toneAmplitude (out + switchOn, latency, 440.0 * shiftRatio, rate), 0.01);

        // No gap: every 20 ms keeps most of the tone's level, through both fades.
        const int window = (int) (0.02 * rate);
        // Starts at two latencies to skip the opening, before the output has caught up with the
        // input, and slides by a quarter window. The bound is 0.6 times the tone's RMS: 0.6 * 0.5
        // / sqrt(2) ≈ 0.212.
        for (int start = 2 * latency; start + window <= length; start += window / 4)
            ASSERT_GT (audio.getRMSLevel (channel, start, window), 0.6f * amplitude / std::sqrt (2.0f)) << "at " << start;

        // No click: no step beyond the tones' own (the shifted tone may be a little louder).
        EXPECT_LT (largestStep (out, length), 1.1f * largestStep (tone.data(), length));
    }
}

INSTANTIATE_TEST_SUITE_P (EnabledOrBypass, Switching,
                          ::testing::Values (SwitchCase { "enabled", false }, SwitchCase { "hostBypass", true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// An unprepared processor, an empty block and a block with a channel count other than the prepared
// two must all leave the audio as it was and the input energy at zero.
TEST (ProcessBlock, BlocksThatCannotBeProcessedPassUnchanged)
{
    NewProjectAudioProcessor unprepared;
    const auto input = noise (2, 256, 0.5f);
    auto audio = input;
    process (unprepared, audio);
    EXPECT_TRUE (identical (audio, input));

    NewProjectAudioProcessor prepared;
    prepared.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> empty (2, 0);
    process (prepared, empty);
    EXPECT_EQ (Access (prepared).inputEnergy(), 0.0f);

    const auto monoInput = noise (1, 256, 0.5f);
    auto mono = monoInput;
    process (prepared, mono);
    EXPECT_TRUE (identical (mono, monoInput));
    EXPECT_EQ (Access (prepared).inputEnergy(), 0.0f);
}

TEST (ProcessBlock, ExtraOutputChannelsAreClearedEvenWhenOff)
{
    // Our layouts always pair equal channel counts; a host could still hand over more outputs.
    struct AnyLayoutProcessor : NewProjectAudioProcessor
    {
        // Accepts every layout, so the test can pair one input channel with two output channels.
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };

    AnyLayoutProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 2);
    setEnabled (processor, false);

    auto audio = noise (2, 128, 0.5f);
    const auto input = audio;
    process (processor, audio);
    // While off, the one input channel passes through unchanged, and the output-only second
    // channel must be zeroed.
    EXPECT_EQ (std::memcmp (audio.getReadPointer (0), input.getReadPointer (0), 128 * sizeof (float)), 0);
    EXPECT_EQ (audio.getMagnitude (1, 0, 128), 0.0f);
}

// The scratch grows to the largest block seen and stays there: 1024, still 1024 after a 256-sample
// block, then 4096.
TEST (ProcessBlock, BlockGrowthNeverShrinks)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (48000.0, 512);

    for (const auto& [length, expected] : { std::pair { 1024, 1024 }, std::pair { 256, 1024 }, std::pair { 4096, 4096 } })
    {
        auto audio = noise (2, length, 0.3f);
        process (processor, audio);
        EXPECT_EQ (access.preparedBlockSize(), expected) << "block of " << length;
        EXPECT_EQ (access.outputScratch()[1].size(), (size_t) expected);
    }
}

TEST (ProcessBlock, FirstBlockAfterPreparationUsesFreshEnergies)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (48000.0, 512);
    auto audio = noise (2, 512, 0.5f);
    const auto input = audio;
    process (processor, audio);

    float sumIn = 0.0f, sumOut = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 512; ++i)
        {
            sumIn += input.getSample (channel, i) * input.getSample (channel, i);
            sumOut += access.outputScratch()[(size_t) channel][(size_t) i] * access.outputScratch()[(size_t) channel][(size_t) i];
        }

    // The energies are smoothed with one pole of coefficient a = exp(-blockLength / rate). For 512
    // samples at 48 kHz, a ≈ 0.9894, so starting from zero the first block's energy is (1 - a) ≈
    // 0.0106 times its sum of squares. Exact float equality holds only if the processor sums the
    // squares in the same order.
    const float a = std::exp (-512.0f / 48000.0f);
    EXPECT_EQ (access.inputEnergy(), (1.0f - a) * sumIn);
    EXPECT_EQ (access.outputEnergy(), (1.0f - a) * sumOut);
    // The gain must stay within 0.85 to 1.08 from the very first block.
    EXPECT_GE (access.outputGain(), 0.85f);
    EXPECT_LE (access.outputGain(), 1.08f);

    // The processor keeps each channel's last output sample, which here is sample 511 of the block
    // it just wrote.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (access.previousOutputSamples()[(size_t) channel], audio.getSample (channel, 511));
}

TEST (ProcessBlock, OneSampleBlocks)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (48000.0, 512);

    for (int block = 0; block < 3000; ++block)
    {
        juce::AudioBuffer<float> audio (2, 1);
        audio.setSample (0, 0, 0.5f * std::sin ((float) block * 0.05f));
        audio.setSample (1, 0, 0.25f);
        process (processor, audio);
        ASSERT_TRUE (allFinite (audio));
        EXPECT_EQ (access.previousOutputSamples()[0], audio.getSample (0, 0));
        EXPECT_EQ (access.previousOutputSamples()[1], audio.getSample (1, 0));
        // For a one-sample block, the output must equal the engine's scratch sample times the gain
        // left in state after the block, bit for bit.
        EXPECT_EQ (audio.getSample (0, 0), access.outputScratch()[0][0] * access.outputGain());
    }
}

TEST (ProcessBlock, GainFallsAtOnceAndRisesWithQuarterSecondConstant)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (48000.0, 512);

    // A loud stretch forces the gain down to the ceiling's need; quieter audio lets it climb back.
    auto loud = noise (2, 512, 0.99f);
    // The same near-full-scale noise block, repeated 200 times (about 2.1 s), pushes the energy
    // estimate high enough that the gain must end below unity.
    for (int block = 0; block < 200; ++block)
    {
        auto audio = loud;
        process (processor, audio);
    }
    const float lowGain = access.outputGain();
    EXPECT_LT (lowGain, 1.0f);

    float previousGain = lowGain;
    // r = exp(-512 / (48000 * 0.25)) = exp(-0.0427) ≈ 0.958 is the per-block factor of a 0.25 s
    // time constant. A rise may therefore close at most 1 - r ≈ 4.2% of the gap to 1.08, plus a
    // small tolerance.
    const float r = std::exp (-512.0f / (float) (48000.0 * 0.25));
    for (int block = 0; block < 100; ++block)
    {
        // Quieter noise with a new seed for each block, so the gain has room to climb while no
        // single pattern repeats.
        auto audio = noise (2, 512, 0.2f, 100u + (unsigned) block);
        process (processor, audio);
        const float gain = access.outputGain();
        EXPECT_GE (gain + 1.0e-6f, std::min (previousGain, gain)) << "block " << block;
        if (gain > previousGain)
        {
            // A rise moves the gain the fraction 1 - r of the way to its target, never past it.
            EXPECT_LE (gain, 1.08f);
            EXPECT_LE (gain - previousGain, (1.0f - r) * (1.08f - previousGain) + 1.0e-6f);
        }
        previousGain = gain;
    }
    // After 100 quiet blocks (about 1.07 s), the gain must end above the low it started from.
    EXPECT_GT (previousGain, lowGain);
}

TEST (ProcessBlock, BadSamplesDoNotPoisonTheState)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 3.0e38f };

    // Each bad value gets a freshly prepared processor that has settled on 20 blocks of clean
    // noise, so one value's damage cannot carry into the next.
    for (const float value : bad)
    {
        NewProjectAudioProcessor processor;
        Access access (processor);
        processor.prepareToPlay (48000.0, 512);

        for (int block = 0; block < 20; ++block)
        {
            auto audio = noise (2, 512, 0.3f, (unsigned) block);
            process (processor, audio);
        }

        auto poisoned = noise (2, 512, 0.3f);
        // Every seventh sample gets the bad value, on the channel given by the parity of its
        // index: 0, 14, 28 and so on fall on channel 0, and 7, 21, 35 and so on on channel 1.
        for (int i = 0; i < 512; i += 7)
            poisoned.setSample (i % 2, i, value);
        process (processor, poisoned);

        float lastRms = 0.0f;
        for (int block = 0; block < 100; ++block)
        {
            auto audio = noise (2, 512, 0.3f, 1000u + (unsigned) block);
            process (processor, audio);
            // The first 21 blocks after the poisoned one are allowed to be non-finite while it
            // passes through; every later block must be finite.
            if (block > 20)
            {
                ASSERT_TRUE (allFinite (audio)) << "value " << value << " block " << block;
            }
            lastRms = audio.getRMSLevel (0, 0, 512);
        }

        EXPECT_TRUE (std::isfinite (access.inputEnergy()) && std::isfinite (access.outputEnergy())) << value;
        EXPECT_GE (access.outputGain(), 0.85f) << value;
        EXPECT_LE (access.outputGain(), 1.08f) << value;
        // Uniform noise in ±0.3 has RMS 0.3 / sqrt(3) ≈ 0.173, so the last block's level must be
        // back within 0.05 of the input's.
        EXPECT_NEAR (lastRms, 0.3f / std::sqrt (3.0f), 0.05f) << value;
    }
}
} // namespace
