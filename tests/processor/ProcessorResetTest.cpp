// reset(), which hosts reach by pausing processing without deactivating: whatever the processor
// heard before, it then sounds exactly as a processor prepared just now, on every path.

#include <gtest/gtest.h>

#include "ProcessorTestAccess.h"

#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <tuple>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int preparedBlockSize = 512;
constexpr double twoPi = 6.283185307179586476925286766559;

enum class Path
{
    enabled,
    disabled,
    hostBypass
};

/** What the processor went through just before the reset. */
enum class Before
{
    /** A second of a loud tone. */
    tone,
    /** A tone, then silence long enough for the engine to rest in its own bypass. */
    toneThenSilence,
    /** A tone on the other path, then a switch whose fade is still running. */
    switchMidFade
};

const char* nameOf (Path path)
{
    return path == Path::enabled ? "enabled" : path == Path::disabled ? "disabled" : "hostBypass";
}

const char* nameOf (Before before)
{
    return before == Before::tone ? "tone" : before == Before::toneThenSilence ? "toneThenSilence" : "switchMidFade";
}

juce::AudioBuffer<float> tone (double frequency, float amplitude, double seconds)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * sampleRate));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i, amplitude * (float) std::sin (twoPi * frequency * i / sampleRate + channel));
    return audio;
}

juce::AudioBuffer<float> silence (double seconds)
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * sampleRate));
    audio.clear();
    return audio;
}

// The silence after the reset stays shorter than the engine's two windows before it rests in its
// own bypass. An engine cleared while resting there is not armed to restart its blocks at its next
// rest (clearing keeps that flag, as releasing does), so after a second rest it would meet new
// sound partway through a hop rather than with a new block: the same sound on another hop grid,
// never anything heard before the reset.
constexpr double silenceAfterReset = 0.05;

/** After the reset: silence, then a chord with noise that begins at once. */
juce::AudioBuffer<float> secondSignal()
{
    const int silent = (int) (silenceAfterReset * sampleRate);
    juce::AudioBuffer<float> audio (2, silent + (int) (0.6 * sampleRate));
    audio.clear();
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = silent; i < audio.getNumSamples(); ++i)
        {
            const double t = i / sampleRate;
            audio.setSample (channel, i, (float) (0.3 * std::sin (twoPi * 330.0 * t) + 0.2 * std::sin (twoPi * 1250.0 * t)) + noise (random));
        }
    return audio;
}

/** Sends the audio through in blocks of random length up to twice the prepared size (so the
    scratch buffers grow), on the path. */
void render (NewProjectAudioProcessor& processor, juce::AudioBuffer<float>& audio, Path path, unsigned seed)
{
    processor.parameters.getParameter ("enabled")->setValueNotifyingHost (path == Path::disabled ? 0.0f : 1.0f);
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> lengthOf (1, 2 * preparedBlockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples();)
    {
        const int length = std::min (lengthOf (random), audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
        path == Path::hostBypass ? processor.processBlockBypassed (block, midi) : processor.processBlock (block, midi);
        start += length;
    }
}

void goThrough (NewProjectAudioProcessor& processor, Before before, Path path)
{
    auto loudTone = tone (440.0, 0.9f, 1.0);

    if (before == Before::switchMidFade)
    {
        // 100 samples into a fade of 480.
        render (processor, loudTone, path == Path::enabled ? Path::disabled : Path::enabled, 1);
        auto start = tone (440.0, 0.9f, 100.0 / sampleRate);
        render (processor, start, path, 2);
        return;
    }

    render (processor, loudTone, path, 1);

    if (before == Before::toneThenSilence)
    {
        auto rest = silence (0.3);
        render (processor, rest, path, 2);
    }
}

void PrintTo (Path path, std::ostream* os) { *os << nameOf (path); }
void PrintTo (Before before, std::ostream* os) { *os << nameOf (before); }

class ProcessorReset : public ::testing::TestWithParam<std::tuple<Path, Before>>
{
protected:
    Path path() const { return std::get<0> (GetParam()); }
    Before before() const { return std::get<1> (GetParam()); }
};

TEST_P (ProcessorReset, SoundsAsAFreshlyPreparedProcessor)
{
    NewProjectAudioProcessor processor;
    processor.prepareToPlay (sampleRate, preparedBlockSize);
    goThrough (processor, before(), path());
    processor.reset();

    auto afterReset = secondSignal();
    render (processor, afterReset, path(), 3);

    NewProjectAudioProcessor fresh;
    fresh.prepareToPlay (sampleRate, preparedBlockSize);
    auto expected = secondSignal();
    render (fresh, expected, path(), 3);

    const int silent = (int) (silenceAfterReset * sampleRate);
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (afterReset.getMagnitude (channel, 0, silent), 0.0f) << "channel " << channel;

        for (int i = 0; i < afterReset.getNumSamples(); ++i)
            ASSERT_EQ (afterReset.getSample (channel, i), expected.getSample (channel, i)) << "channel " << channel << ", sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (PathsAndHistories, ProcessorReset,
                          ::testing::Combine (::testing::Values (Path::enabled, Path::disabled, Path::hostBypass),
                                              ::testing::Values (Before::tone, Before::toneThenSilence, Before::switchMidFade)),
                          [] (const auto& caseInfo) {
                              return std::string (nameOf (std::get<0> (caseInfo.param))) + "_" + nameOf (std::get<1> (caseInfo.param));
                          });

struct LatencyNotices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        count += details.latencyChanged ? 1 : 0;
    }
    int count = 0;
};

TEST (ProcessorResetKeeps, ParametersLatencyAndSizes)
{
    NewProjectAudioProcessor processor;
    NewProjectAudioProcessorTestAccess access (processor);
    processor.prepareToPlay (44100.0, preparedBlockSize);
    auto longBlocks = tone (440.0, 0.5f, 0.5);
    render (processor, longBlocks, Path::disabled, 4);
    const int grownBlockSize = access.preparedBlockSize();
    ASSERT_GT (grownBlockSize, preparedBlockSize);

    LatencyNotices notices;
    processor.addListener (&notices);
    processor.reset();
    processor.removeListener (&notices);

    EXPECT_EQ (notices.count, 0);
    EXPECT_EQ (processor.getLatencySamples(), 2205);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("enabled")->load(), 0.0f);
    EXPECT_TRUE (access.isPrepared());
    EXPECT_EQ (access.preparedSampleRate(), 44100.0);
    EXPECT_EQ (access.preparedBlockSize(), grownBlockSize);
    for (const auto* scratch : { &access.inputScratch(), &access.outputScratch() })
        for (const auto& channel : *scratch)
            EXPECT_EQ (channel.size(), (size_t) grownBlockSize);
    EXPECT_EQ (access.inputEnergy(), 0.0f);
    EXPECT_EQ (access.outputEnergy(), 0.0f);
    EXPECT_EQ (access.outputGain(), 1.0f);
    EXPECT_EQ (access.previousOutputSamples(), std::vector<float> (2, 0.0f));
}

TEST (ProcessorResetKeeps, AnUnpreparedProcessorUnprepared)
{
    NewProjectAudioProcessor processor;
    processor.reset();
    EXPECT_FALSE (NewProjectAudioProcessorTestAccess (processor).isPrepared());
    EXPECT_EQ (processor.getLatencySamples(), 0);

    auto audio = tone (440.0, 0.5f, 0.01);
    const auto input = audio;
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (audio.getReadPointer (channel), input.getReadPointer (channel), sizeof (float) * (size_t) audio.getNumSamples()), 0);
}
} // namespace
