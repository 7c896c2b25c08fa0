#include <gtest/gtest.h>

#include "OfflinePluginHost.h"
#include "PitchShiftMeasurement.h"
#include "SignalAnalysis.h"
#include "SyntheticMusic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

/** Delays every channel by a fixed number of samples and reports that delay as its latency, the
    way a look-ahead plug-in does. */
class DelayingProcessor final : public juce::AudioProcessor
{
public:
    explicit DelayingProcessor (int delay)
        : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                                 .withOutput ("Output", juce::AudioChannelSet::stereo())),
          line (2, std::vector<float> ((std::size_t) delay + 1))
    {
        setLatencySamples (delay);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto& ring = line[(std::size_t) channel];
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto writeAt = (position[(std::size_t) channel] + (std::size_t) i) % ring.size();
                ring[writeAt] = samples[i];
                samples[i] = ring[(writeAt + 1) % ring.size()];
            }

            position[(std::size_t) channel] += (std::size_t) buffer.getNumSamples();
        }
    }

    const juce::String getName() const override { return "DelayingProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    std::vector<std::vector<float>> line;
    std::size_t position[2] {};
};

/** The render is the input itself: as long as it, every sample of every channel in its place. */
void expectSameSamples (const juce::AudioBuffer<float>& rendered, const juce::AudioBuffer<float>& input)
{
    ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());
    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (rendered.getSample (channel, i), input.getSample (channel, i)) << "channel " << channel << ", sample " << i;
}

struct AlignmentCase
{
    const char* name;
    int latency;
    int blockSize;
    int length;
    int click;
};

void PrintTo (const AlignmentCase& alignmentCase, std::ostream* os) { *os << alignmentCase.name; }

class AlignedRender : public ::testing::TestWithParam<AlignmentCase> {};

// A click at input sample n comes out at output sample n, on each channel, and the output is as
// long as the input, its last samples included.
TEST_P (AlignedRender, ClickStaysAtItsSample)
{
    const auto& param = GetParam();
    DelayingProcessor plugin (param.latency);
    juce::AudioBuffer<float> audio (2, param.length);
    audio.clear();
    audio.setSample (0, param.click, 1.0f);
    audio.setSample (1, param.length - 1 - param.click, -0.5f);
    const juce::AudioBuffer<float> input (audio);

    ASSERT_TRUE (OfflinePluginHost::renderAligned (plugin, audio, param.blockSize));

    expectSameSamples (audio, input);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, AlignedRender,
    ::testing::Values (AlignmentCase { "windowLatency", 2400, 512, 9600, 3000 },
                       AlignmentCase { "clickOnLastSample", 2400, 512, 9600, 9599 },
                       AlignmentCase { "clickOnFirstSample", 2400, 512, 9600, 0 },
                       AlignmentCase { "noLatency", 0, 512, 1000, 500 },
                       AlignmentCase { "latencyLongerThanInput", 3000, 700, 2000, 1999 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

/** The built plug-in, loaded in stereo as the offline host loads it. */
class AlignedPluginRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = OfflinePluginHost::load (juce::File (VELANTOR_BUNDLE_PATH), 2, sampleRate, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        ASSERT_GT (plugin->getLatencySamples(), 0);
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// With the pitch shift on, the click's pitch changes, its place does not: the shifter may move its
// peak by a few samples, far less than the latency that the render takes off.
TEST_F (AlignedPluginRender, ClickStaysAtItsSample)
{
    const int tolerance = (int) (sampleRate * 0.001);
    const int click = (int) sampleRate;
    juce::AudioBuffer<float> audio (2, 2 * click);
    audio.clear();
    for (int channel = 0; channel < 2; ++channel)
        audio.setSample (channel, click, 0.8f);

    ASSERT_TRUE (OfflinePluginHost::renderAligned (*plugin, audio, 512));

    ASSERT_EQ (audio.getNumSamples(), 2 * click);
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* samples = audio.getReadPointer (channel);
        const auto* loudest = std::max_element (samples, samples + audio.getNumSamples(),
                                                [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_NEAR ((double) (loudest - samples), click, tolerance) << "channel " << channel;
    }
}

// Off, the plug-in gives its input back one latency later, so the aligned render is the input itself,
// its last latency's worth included.
TEST_F (AlignedPluginRender, SwitchedOffGivesTheInputBack)
{
    auto* enabled = OfflinePluginHost::findParameter (*plugin, "Enabled");
    ASSERT_NE (enabled, nullptr);
    enabled->setValueNotifyingHost (0.0f);

    juce::Random random (3);
    juce::AudioBuffer<float> audio (2, (int) sampleRate);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i, random.nextFloat() - 0.5f);
    const juce::AudioBuffer<float> input (audio);

    ASSERT_TRUE (OfflinePluginHost::renderAligned (*plugin, audio, 512));

    expectSameSamples (audio, input);
}

// Several notes over a bass line come out 432/440 lower, partial by partial, measured past the
// gain stage's first second as the offline host measures them.
TEST_F (AlignedPluginRender, LowersMusicBy432Over440)
{
    constexpr double seconds = 5.0;
    constexpr double shiftRatio = 432.0 / 440.0;
    auto notes = SyntheticMusic::melody (seconds, false);
    for (const auto& note : SyntheticMusic::bassLine (seconds))
        notes.push_back (note);
    const auto music = SyntheticMusic::render (notes, seconds, sampleRate, 1.0);
    juce::AudioBuffer<float> audio (2, (int) music.size());
    for (int channel = 0; channel < 2; ++channel)
        audio.copyFrom (channel, 0, music.data(), (int) music.size());

    ASSERT_TRUE (OfflinePluginHost::renderAligned (*plugin, audio, 512));

    const int skip = (int) sampleRate;
    const auto measured = SignalAnalysis::measurePitchShift (music.data() + skip, audio.getReadPointer (0) + skip,
                                                             (int) music.size() - skip, sampleRate, shiftRatio);
    EXPECT_GE (measured.partialsUsed, 10) << SignalAnalysis::describe (measured, shiftRatio);
    EXPECT_NEAR (measured.medianCents, SignalAnalysis::centsBetween (1.0, shiftRatio), 0.5)
        << SignalAnalysis::describe (measured, shiftRatio);
}

// The input and the latency flushed after it must fit one buffer; what does not is refused untouched.
TEST (AlignedRender, RefusesInputThatCannotBeLengthenedByTheLatency)
{
    DelayingProcessor plugin (0);
    plugin.setLatencySamples (std::numeric_limits<int>::max() - 99);
    juce::AudioBuffer<float> audio (1, 100);
    audio.clear();
    audio.setSample (0, 50, 1.0f);

    EXPECT_FALSE (OfflinePluginHost::renderAligned (plugin, audio, 512));
    EXPECT_EQ (audio.getNumSamples(), 100);
    EXPECT_EQ (audio.getSample (0, 50), 1.0f);
}
} // namespace
