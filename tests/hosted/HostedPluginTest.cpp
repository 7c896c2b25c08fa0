/*
 * Loads the built plug-in bundle through an offline host and checks what a host sees. It checks
 * the plug-in's identity and parameter defaults, which one-in and one-out bus layouts it accepts,
 * and that with the effect switched off or bypassed the output is the input delayed by exactly the
 * reported latency. Each test creates its own instance. The two table tests feed their rows
 * through TestWithParam, each with a PrintTo and a name lambda for readable output.
 */
#include <gtest/gtest.h>

#include "OfflinePluginHost.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// VELANTOR_BUNDLE_PATH is a preprocessor macro; the tests load whatever bundle it names.
juce::File builtBundle() { return juce::File (VELANTOR_BUNDLE_PATH); }

// Uses EXPECT rather than ASSERT because GoogleTest's fatal assertions only work in functions
// returning void; callers still ASSERT on the result.
std::unique_ptr<juce::AudioPluginInstance> createPlugin()
{
    juce::String error;
    auto plugin = OfflinePluginHost::create (builtBundle(), sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

TEST (HostedPlugin, IdentityAndParameters)
{
    auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Velantor");
    EXPECT_EQ (description.manufacturerName, "Orsella");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);

    // Parameter order is fixed by index: 0 is Enabled, 1 is Bypass, and the values compared are
    // normalised (0 to 1).
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 2);
    EXPECT_EQ (parameters[0]->getName (100), "Enabled");
    EXPECT_EQ (parameters[0]->getValue(), 1.0f);
    EXPECT_EQ (parameters[1]->getName (100), "Bypass");
    EXPECT_EQ (parameters[1]->getValue(), 0.0f);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

// One row of the layout table: the single input and output bus sets offered, and whether the
// plug-in should accept them.
struct HostedLayoutCase
{
    const char* name;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool accepted;
};

// GoogleTest calls PrintTo when it prints a failing row, so the row's name appears instead of raw
// bytes.
void PrintTo (const HostedLayoutCase& layoutCase, std::ostream* os) { *os << layoutCase.name; }

class HostedLayouts : public ::testing::TestWithParam<HostedLayoutCase> {};

TEST_P (HostedLayouts, HostSeesTheAcceptedLayouts)
{
    auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);

    // Builds exactly one input bus and one output bus, so only the channel sets vary between rows.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (GetParam().input);
    layout.outputBuses.add (GetParam().output);
    EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), GetParam().accepted);
}

using Set = juce::AudioChannelSet;
// The name lambda turns each row into a test name such as
// Table/HostedLayouts.HostSeesTheAcceptedLayouts/monoToMono.
INSTANTIATE_TEST_SUITE_P (Table,
                          HostedLayouts,
                          ::testing::Values (HostedLayoutCase { "monoToMono", Set::mono(), Set::mono(), true },
                                             HostedLayoutCase { "stereoToStereo", Set::stereo(), Set::stereo(), true },
                                             HostedLayoutCase { "monoToStereo", Set::mono(), Set::stereo(), false },
                                             HostedLayoutCase { "stereoToMono", Set::stereo(), Set::mono(), false },
                                             HostedLayoutCase { "surround", Set::create5point1(), Set::create5point1(), false }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The fixed seed gives identical noise on every call, uniform in [-1, 1).
juce::AudioBuffer<float> noise (int numChannels, int numSamples)
{
    juce::Random random (42);
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
    return audio;
}

struct DryCase
{
    const char* parameterName;
    float value;
    double sampleRate;
};

void PrintTo (const DryCase& dryCase, std::ostream* os)
{
    *os << dryCase.parameterName << "=" << dryCase.value << " at " << dryCase.sampleRate << " Hz";
}

class HostedDryAudio : public ::testing::TestWithParam<DryCase> {};

// Runs one second of stereo noise through the plug-in in random block sizes. The output must be
// silent for the latency and then bit-identical to the input.
TEST_P (HostedDryAudio, IsTheInputOneLatencyLaterSampleForSample)
{
    juce::String error;
    // Loads with 2 channels at the row's rate, unlike createPlugin, which always uses 48 kHz.
    auto plugin = OfflinePluginHost::load (builtBundle(), 2, GetParam().sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    auto* parameter = OfflinePluginHost::findParameter (*plugin, GetParam().parameterName);
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (GetParam().value);

    const auto input = noise (2, (int) GetParam().sampleRate);
    auto audio = input;
    juce::MidiBuffer midi;
    juce::Random random (7);
    // Random block lengths exercise block boundaries. nextInt (512) gives 0..511, so each length
    // is 1..512, clipped to what is left; for example, with 100 samples left and a draw of 300,
    // the last block is 100.
    for (int start = 0; start < audio.getNumSamples();)
    {
        const int length = std::min (1 + random.nextInt (blockSize), audio.getNumSamples() - start);
        // The buffer refers to audio's own channel memory at offset start, so processing happens
        // in place on audio.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
        plugin->processBlock (block, midi);
        start += length;
    }

    // The same latency as the effect's, so a host's latency compensation keeps the track in time.
    const int latency = plugin->getLatencySamples();
    // 50 ms of latency: 2400 samples at 48 kHz, 2205 at 44.1 kHz.
    ASSERT_EQ (latency, (int) (GetParam().sampleRate * 0.05));
    // Only input.getNumSamples() - latency samples can be compared. The last latency samples of
    // input never reach the output within the one second processed.
    const auto bytes = sizeof (float) * (size_t) (input.getNumSamples() - latency);
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (audio.getMagnitude (channel, 0, latency), 0.0f) << "channel " << channel;
        // memcmp demands bit-exact equality, so any gain, even a rounding difference, fails the
        // dry check.
        EXPECT_EQ (std::memcmp (audio.getReadPointer (channel, latency), input.getReadPointer (channel), bytes), 0)
            << "channel " << channel;
    }
}

// Covers both ways of being dry, Enabled off and Bypass on, at two rates; names come out as
// Enabled44100, Bypass48000 and so on.
INSTANTIATE_TEST_SUITE_P (OffOrBypassed, HostedDryAudio,
                          ::testing::Values (DryCase { "Enabled", 0.0f, 44100.0 }, DryCase { "Enabled", 0.0f, 48000.0 },
                                             DryCase { "Bypass", 1.0f, 44100.0 }, DryCase { "Bypass", 1.0f, 48000.0 }),
                          [] (const auto& testInfo)
                          { return std::string (testInfo.param.parameterName) + std::to_string ((int) testInfo.param.sampleRate); });
} // namespace
