// The plug-in's audio callback on stereo 48 kHz audio in 512-sample blocks: on, off (the engine
// and the gain stage keep running behind the delayed dry signal), off in silence, and the delayed
// dry path alone (what the callback would cost while off if the engine were cleared instead); and
// the reset that a host's processing pause calls, possibly on the audio thread.
// "cpu_percent" is the share of one core that real-time playback would take.

#include <benchmark/benchmark.h>

#include "DelayedDryPath.h"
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

void processBlockWith (benchmark::State& state, bool enabled, const juce::AudioBuffer<float>& source)
{
    juce::ScopedJuceInitialiser_GUI juce;
    NewProjectAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    processor.parameters.getParameter ("enabled")->setValueNotifyingHost (enabled ? 1.0f : 0.0f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, blockSize);

    for (auto _ : state)
    {
        block.makeCopyOf (source, true);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportRealTimeShare (state);
}

void processBlockDirect (benchmark::State& state) { processBlockWith (state, true, musicLikeBlock (0)); }
BENCHMARK (processBlockDirect)->Unit (benchmark::kMicrosecond);

void processBlockOff (benchmark::State& state) { processBlockWith (state, false, musicLikeBlock (0)); }
BENCHMARK (processBlockOff)->Unit (benchmark::kMicrosecond);

void processBlockOffInSilence (benchmark::State& state)
{
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    processBlockWith (state, false, silence);
}
BENCHMARK (processBlockOffInSilence)->Unit (benchmark::kMicrosecond);

void delayedDryPathAlone (benchmark::State& state)
{
    DelayedDryPath path;
    path.prepare (2, (int) (sampleRate * 0.05), (int) (sampleRate * 0.01));
    const auto source = musicLikeBlock (0);
    juce::AudioBuffer<float> block (2, blockSize);
    const std::vector<std::vector<float>> wet (2, std::vector<float> (blockSize));

    for (auto _ : state)
    {
        block.makeCopyOf (source, true);
        path.delay (block.getArrayOfWritePointers(), 2, blockSize);
        path.mix (block.getArrayOfWritePointers(), wet, 1.0f, 2, blockSize, false);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportRealTimeShare (state);
}
BENCHMARK (delayedDryPathAlone)->Unit (benchmark::kMicrosecond);

void resetAfterMusic (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    NewProjectAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto block = musicLikeBlock (0);
        processor.processBlock (block, midi);
        state.ResumeTiming();
        processor.reset();
    }
}
BENCHMARK (resetAfterMusic)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
