// Throughput of the pitch engine beside Rubber Band (R2 and R3, real-time mode) and SoundTouch,
// all fed the same stereo 48 kHz music-like signal in 512-sample calls at the ratio 432/440.
// "audio_x" is seconds of audio per CPU second; "latency_ms" is each shifter's own delay. The engine
// runs once more with its formant envelope kept in place, an option the plug-in leaves off.

#include <benchmark/benchmark.h>

#include "PitchShiftEngine.h"

#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int callLength = 512;
constexpr int signalCalls = 400;
constexpr double pitchScale = 432.0 / 440.0;

using ChannelArrays = std::vector<std::vector<float>>;

/** Ten seconds of chords over quiet noise, long enough that no shifter sees a short loop. Each
    benchmark makes it before its timed loop: a short run may time no more than one iteration. */
ChannelArrays testSignal()
{
    const auto length = static_cast<std::size_t> (signalCalls * callLength);
    ChannelArrays result (channels, std::vector<float> (length));
    std::mt19937 noise (1);
    std::uniform_real_distribution<float> noiseSample (-0.01f, 0.01f);
    const double roots[] = { 110.0, 146.8, 164.8, 196.0 };
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        const double root = roots[(i / 24000) % 4];
        double sum = 0.0;
        for (int harmonic = 1; harmonic <= 12; ++harmonic)
            sum += 0.25 / harmonic * std::sin (6.283185307179586 * root * harmonic * t);
        for (int c = 0; c < channels; ++c)
            result[static_cast<std::size_t> (c)][i] = static_cast<float> (sum * (c == 0 ? 1.0 : 0.8)) + noiseSample (noise);
    }
    return result;
}

const float* callStart (const ChannelArrays& signal, int channel, int call)
{
    return signal[static_cast<std::size_t> (channel)].data() + static_cast<std::ptrdiff_t> (call) * callLength;
}

void reportThroughput (benchmark::State& state, double latencySamples)
{
    state.counters["audio_x"] = benchmark::Counter (static_cast<double> (state.iterations()) * callLength / sampleRate,
                                                    benchmark::Counter::kIsRate);
    state.counters["latency_ms"] = 1000.0 * latencySamples / sampleRate;
}

void velantorEngine (benchmark::State& state, bool keepsFormants)
{
    PitchShiftEngine engine (1u);
    engine.prepare (channels, static_cast<int> (sampleRate * 0.05), static_cast<int> (sampleRate * 0.0125), false);
    engine.setPitchRatio (static_cast<float> (pitchScale));
    engine.setKeepFormantWithPitch (keepsFormants);
    ChannelArrays input (channels, std::vector<float> (callLength));
    ChannelArrays output (channels, std::vector<float> (callLength));
    const ChannelArrays signal = testSignal();

    int call = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            std::copy_n (callStart (signal, c, call), callLength, input[static_cast<std::size_t> (c)].begin());
        engine.process (input, callLength, output, callLength);
        benchmark::DoNotOptimize (output.front().data());
        call = (call + 1) % signalCalls;
    }
    reportThroughput (state, engine.inputDelay() + engine.outputDelay());
}

void rubberBand (benchmark::State& state, RubberBand::RubberBandStretcher::Options engineOption)
{
    using Stretcher = RubberBand::RubberBandStretcher;
    Stretcher stretcher (static_cast<std::size_t> (sampleRate), channels, Stretcher::OptionProcessRealTime | engineOption);
    stretcher.setPitchScale (pitchScale);
    stretcher.setMaxProcessSize (callLength);
    std::vector<std::vector<float>> output (channels, std::vector<float> (8 * callLength));
    float* outputPointers[channels] = { output[0].data(), output[1].data() };
    const ChannelArrays signal = testSignal();

    int call = 0;
    for (auto _ : state)
    {
        const float* inputPointers[channels] = { callStart (signal, 0, call), callStart (signal, 1, call) };
        stretcher.process (inputPointers, callLength, false);
        const auto ready = std::min<int> (stretcher.available(), 8 * callLength);
        if (ready > 0)
            stretcher.retrieve (outputPointers, static_cast<std::size_t> (ready));
        benchmark::DoNotOptimize (output.front().data());
        call = (call + 1) % signalCalls;
    }
    reportThroughput (state, static_cast<double> (stretcher.getStartDelay()));
}

void rubberBandR2 (benchmark::State& state) { rubberBand (state, RubberBand::RubberBandStretcher::OptionEngineFaster); }
void rubberBandR3 (benchmark::State& state) { rubberBand (state, RubberBand::RubberBandStretcher::OptionEngineFiner); }

void soundTouch (benchmark::State& state)
{
    soundtouch::SoundTouch shifter;
    shifter.setSampleRate (static_cast<unsigned> (sampleRate));
    shifter.setChannels (channels);
    shifter.setPitch (pitchScale);
    std::vector<float> interleaved (channels * callLength);
    std::vector<float> output (8 * channels * callLength);
    const ChannelArrays signal = testSignal();

    int call = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < callLength; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[static_cast<std::size_t> (i * channels + c)] = callStart (signal, c, call)[i];
        shifter.putSamples (interleaved.data(), callLength);
        while (shifter.receiveSamples (output.data(), 8 * callLength) > 0)
            benchmark::DoNotOptimize (output.data());
        call = (call + 1) % signalCalls;
    }
    reportThroughput (state, shifter.getSetting (SETTING_INITIAL_LATENCY));
}
} // namespace

BENCHMARK_CAPTURE (velantorEngine, plain, false)->Name ("PitchShiftEngine/stereo48k/512");
BENCHMARK_CAPTURE (velantorEngine, formants, true)->Name ("PitchShiftEngineKeepingFormants/stereo48k/512");
BENCHMARK (rubberBandR2)->Name ("RubberBandR2Default/stereo48k/512");
BENCHMARK (rubberBandR3)->Name ("RubberBandR3Finer/stereo48k/512");
BENCHMARK (soundTouch)->Name ("SoundTouch/stereo48k/512");

BENCHMARK_MAIN();
