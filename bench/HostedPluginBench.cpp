// The built Velantor.vst3 loaded through the framework's VST3 hosting, on stereo 48 kHz audio in
// 512-sample blocks. "cpu_percent" is the share of one core that real-time playback would take.

#include <benchmark/benchmark.h>

#include "OfflinePluginHost.h"
#include "SignalAnalysis.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void hostedProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    auto plugin = OfflinePluginHost::load (juce::File (VELANTOR_BUNDLE_PATH), 2, sampleRate, blockSize, error);

    if (plugin == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    const auto tone = SignalAnalysis::sine (440.0, 0.4, sampleRate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, tone.data(), blockSize);
        plugin->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // Inverted rate: CPU seconds per (block duration / 100), that is percent of real time.
    state.counters["cpu_percent"] = benchmark::Counter (blockSize / sampleRate / 100.0,
                                                        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (hostedProcessBlock)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
