// A host that pauses processing without deactivating: setProcessing(false), then (true), as VST3
// allows and as hosts do while a track is silent. Nothing heard before the pause may come back
// after it; from the pause on, the plug-in sounds exactly as a freshly prepared one. Each row is
// one of the three paths: "Enabled" on, off, and the host's bypass.

#include "ConnectedInstance.h"
#include "BuiltModule.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace Steinberg;
using VelantorTest::ConnectedInstance;

using VelantorTest::pluginModule;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::int32_t blockSize = 512;
constexpr double toneHz = 440.0;
// -6 dBFS.
constexpr double toneAmplitude = 0.501187;
constexpr int toneBlocks = 94;
// More than the latency and the engine's two windows of silence before its own bypass.
constexpr int afterPauseBlocks = 48;

constexpr Vst::ParamID enabledParameterId = 537889601;
constexpr Vst::ParamID bypassParameterId = 1652125811;

using Signal = std::vector<float>;

/** One block of a mono signal, on both channels. */
ConnectedInstance::Channels stereoBlock (const Signal& signal, int blockIndex)
{
    const auto first = signal.begin() + static_cast<std::ptrdiff_t> (blockIndex) * blockSize;
    const Signal block (first, first + blockSize);
    return { block, block };
}

Signal tone (int numBlocks) { return SignalAnalysis::sine (toneHz, toneAmplitude, sampleRate, numBlocks * blockSize); }

Signal silence (int numBlocks) { return Signal (static_cast<std::size_t> (numBlocks) * blockSize, 0.0f); }

/** A chord of two other tones that starts at once, then noise at a lower level: nothing like the
    tone before the pause. */
Signal secondSignal (int numBlocks)
{
    const auto length = numBlocks * blockSize;
    const auto low = SignalAnalysis::sine (330.0, 0.3, sampleRate, length);
    const auto high = SignalAnalysis::sine (1250.0, 0.2, sampleRate, length);
    Signal signal (static_cast<std::size_t> (length));
    std::uint32_t noiseState = 12345u;

    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        noiseState = noiseState * 1664525u + 1013904223u;
        const auto noise = static_cast<float> (noiseState >> 8) / static_cast<float> (1u << 24) - 0.5f;
        signal[i] = i < signal.size() / 2 ? low[i] + high[i] : 0.2f * noise;
    }

    return signal;
}

struct PathCase
{
    const char* name;
    /** Sent with the first block that the instance processes. */
    std::vector<VelantorTest::ParameterChange> changes;
    /** Whether the path passes the input through, one latency later. */
    bool passesDry;
};

void PrintTo (const PathCase& pathCase, std::ostream* os) { *os << pathCase.name; }

class ProcessingPause : public ::testing::TestWithParam<PathCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pluginModule().isLoaded()) << pluginModule().error();
        factory = owned (pluginModule().getFactory());
        ASSERT_TRUE (factory);
    }

    /** Sends the signal through a prepared instance block by block and returns the first channel
        of the output; the path's changes go with the instance's first block. */
    Signal render (ConnectedInstance& instance, const Signal& signal, bool isFirstSignal)
    {
        Signal output;

        for (int block = 0; block < static_cast<int> (signal.size()) / blockSize; ++block)
        {
            const auto changes = isFirstSignal && block == 0 ? GetParam().changes : std::vector<VelantorTest::ParameterChange> {};
            const auto channels = instance.processBlock (stereoBlock (signal, block), changes);
            EXPECT_EQ (channels[0], channels[1]) << "block " << block;
            output.insert (output.end(), channels[0].begin(), channels[0].end());
        }

        return output;
    }

    /** The output after the pause, for the tone before it and then the signal. */
    Signal renderAfterPause (const Signal& signal)
    {
        ConnectedInstance instance { *factory };
        EXPECT_TRUE (instance.isComplete());
        instance.prepare (sampleRate, blockSize);
        render (instance, tone (toneBlocks), true);

        instance.processor->setProcessing (false);
        instance.processor->setProcessing (true);

        const auto output = render (instance, signal, false);
        instance.unprepare();
        return output;
    }

    /** What an instance prepared just now gives for the signal. */
    Signal renderFresh (const Signal& signal)
    {
        ConnectedInstance instance { *factory };
        EXPECT_TRUE (instance.isComplete());
        instance.prepare (sampleRate, blockSize);
        const auto output = render (instance, signal, true);
        instance.unprepare();
        return output;
    }

    IPtr<IPluginFactory> factory;
};

TEST_P (ProcessingPause, SilenceAfterThePauseComesOutSilent)
{
    const auto output = renderAfterPause (silence (afterPauseBlocks));

    const auto lastSound = std::find_if (output.rbegin(), output.rend(), [] (float x) { return x != 0.0f; });
    const auto soundingSamples = output.rend() - lastSound;
    const auto peak = output.empty() ? 0.0f : std::abs (*std::max_element (output.begin(), output.end(), [] (float a, float b) {
        return std::abs (a) < std::abs (b);
    }));

    EXPECT_EQ (soundingSamples, 0) << "the tone from before the pause came back for "
                                   << 1000.0 * static_cast<double> (soundingSamples) / sampleRate << " ms, peaking at "
                                   << 20.0 * std::log10 (std::max (peak, 1.0e-20f)) << " dBFS";
}

TEST_P (ProcessingPause, AfterThePauseSoundsAsAFreshInstance)
{
    const auto signal = secondSignal (afterPauseBlocks);
    const auto output = renderAfterPause (signal);
    const auto expected = renderFresh (signal);

    ASSERT_EQ (output.size(), expected.size());
    for (std::size_t i = 0; i < output.size(); ++i)
        ASSERT_EQ (output[i], expected[i]) << "sample " << i << " after the pause";

    if (GetParam().passesDry)
    {
        const auto latency = static_cast<std::size_t> (sampleRate * 0.05);
        for (std::size_t i = 0; i < output.size(); ++i)
            ASSERT_EQ (output[i], i < latency ? 0.0f : signal[i - latency]) << "sample " << i << " after the pause";
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, ProcessingPause,
                          ::testing::Values (PathCase { "enabled", {}, false },
                                             PathCase { "disabled", { { enabledParameterId, 0.0 } }, true },
                                             PathCase { "hostBypass", { { bypassParameterId, 1.0 } }, true }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
