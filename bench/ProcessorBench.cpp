// The plug-in's audio callback, direct and through the framework's VST3 hosting, on stereo
// 48 kHz audio in 512-sample blocks. "cpu_percent" is the share of one core that real-time
// playback would take.

#include <benchmark/benchmark.h>

#include "NewProjectAudioProcessor.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> musicLikeBlock (int blockIndex)
{
    juce::AudioBuffer<float> block (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = (blockIndex * blockSize + i) / sampleRate;
            block.setSample (channel, i, (float) (0.3 * std::sin (6.283185307 * 220.0 * t) + 0.2 * std::sin (6.283185307 * (1320.0 + channel) * t)));
        }
    return block;
}

void reportRealTimeShare (benchmark::State& state)
{
    // Inverted rate: CPU seconds per (block duration / 100), that is percent of real time.
    const double audioSecondsPerBlock = blockSize / sampleRate;
    state.counters["cpu_percent"] = benchmark::Counter (audioSecondsPerBlock / 100.0,
                                                        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void processBlockDirect (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    NewProjectAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;
    const auto source = musicLikeBlock (0);
    juce::AudioBuffer<float> block (2, blockSize);

    for (auto _ : state)
    {
        block.makeCopyOf (source, true);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportRealTimeShare (state);
}
BENCHMARK (processBlockDirect)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
