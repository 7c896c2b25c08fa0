/*
 * These tests load the built plug-in bundle as a stereo instance at 48 kHz, render generated
 * signals through it in 512-sample blocks, and measure what comes out. The pitch tests check that
 * a 440 Hz tone and each of a sawtooth's first 20 harmonics land at 432/440 of their frequency,
 * and the onset test checks that the delay matches the reported latency. The loudness tests
 * compare output RMS with the RMS of the input that produced it. The ceiling tests check that both
 * the samples and an inter-sample estimate stay under one fixed ceiling. Every test loads its own
 * instance, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include "OfflinePluginHost.h"
#include "SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
// The same block size goes to the loader and the renderer, and estimatedPeak cuts the output at
// it, so all three must agree.
constexpr int blockSize = 512;
// Every pitch expectation scales by this ratio, so 440 Hz becomes 432 Hz.
constexpr double shiftRatio = 432.0 / 440.0;
constexpr double twoPi = 6.283185307179586476925286766559;

// EXPECT_NE records the loader's error but still returns the null pointer, so each caller must
// ASSERT_NE before using the plug-in.
std::unique_ptr<juce::AudioPluginInstance> loadStereo()
{
    juce::String error;
    auto plugin = OfflinePluginHost::load (juce::File (VELANTOR_BUNDLE_PATH), 2, sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// Both channels get the same samples, which is why the later checks can measure channel 0 alone.
juce::AudioBuffer<float> stereoOf (const std::vector<float>& samples)
{
    juce::AudioBuffer<float> audio (2, (int) samples.size());
    for (int channel = 0; channel < 2; ++channel)
        audio.copyFrom (channel, 0, samples.data(), (int) samples.size());
    return audio;
}

// Measures the last tailLength samples, so tailLength must not exceed the buffer's length.
double rmsOfTail (const juce::AudioBuffer<float>& audio, int channel, int tailLength)
{
    return SignalAnalysis::rms (audio.getReadPointer (channel) + audio.getNumSamples() - tailLength, tailLength);
}

TEST (HostedAudio, ToneComesOutAt432Hz)
{
    auto plugin = loadStereo();
    ASSERT_NE (plugin, nullptr);
    // 2400 samples is 50 ms at 48 kHz.
    EXPECT_EQ (plugin->getLatencySamples(), 2400);

    auto audio = stereoOf (SignalAnalysis::sine (440.0, 0.5, sampleRate, (int) (4 * sampleRate)));
    OfflinePluginHost::render (*plugin, audio, blockSize);

    // Skipping the first second keeps the latency and the start-up out of the frequency
    // measurement.
    const int skip = (int) sampleRate;
    for (int channel = 0; channel < 2; ++channel)
    {
        const double pitch = SignalAnalysis::dominantFrequency (audio.getReadPointer (channel) + skip,
                                                                audio.getNumSamples() - skip, sampleRate, 300.0, 600.0);
        // The tolerance is 2 cents around 432 Hz.
        EXPECT_NEAR (SignalAnalysis::centsBetween (440.0 * shiftRatio, pitch), 0.0, 2.0) << pitch << " Hz";
    }
}

TEST (HostedAudio, OnsetArrivesOneLatencyLater)
{
    auto plugin = loadStereo();
    ASSERT_NE (plugin, nullptr);
    const int latency = plugin->getLatencySamples();
    // 600 samples at 48 kHz, used as the tolerance on the onset's position.
    const int hop = (int) (sampleRate * 0.0125);

    const int onset = (int) sampleRate;
    auto tone = SignalAnalysis::sine (1000.0, 0.5, sampleRate, (int) (2 * sampleRate));
    // Silencing the first second puts the onset at sample 48000.
    std::fill (tone.begin(), tone.begin() + onset, 0.0f);
    auto audio = stereoOf (tone);
    OfflinePluginHost::render (*plugin, audio, blockSize);

    // The output rises through half its settled level where the input's onset lies, one latency on.
    const float settled = (float) (rmsOfTail (audio, 0, (int) (0.5 * sampleRate)) * std::sqrt (2.0));
    const float* output = audio.getReadPointer (0);
    int firstLoud = -1;
    for (int i = 0; i < audio.getNumSamples() && firstLoud < 0; ++i)
        if (std::abs (output[i]) > 0.5f * settled)
            firstLoud = i;

    // At 48 kHz with 2400 samples of latency, the expected crossing is sample 50400, give or take
    // 600.
    EXPECT_NEAR (firstLoud, onset + latency, hop);
}

TEST (HostedAudio, SawtoothComesOutHarmonic)
{
    // Every harmonic must land at 432/440 of its own frequency. Harmonics that lie a few analysis
    // bins apart, as those of any low note do, must not be moved together by one shift in hertz,
    // which would leave the tone inharmonic and out of tune.
    auto plugin = loadStereo();
    ASSERT_NE (plugin, nullptr);

    constexpr double fundamental = 110.0;
    constexpr int measuredHarmonics = 20;
    std::vector<float> sawtooth ((std::size_t) (4 * sampleRate));
    // Only harmonics below 20 kHz are summed, each at 0.3/k, which for 110 Hz gives 181 harmonics.
    for (int k = 1; k * fundamental < 20000.0; ++k)
        for (std::size_t n = 0; n < sawtooth.size(); ++n)
            sawtooth[n] += (float) (0.3 / k * std::sin (twoPi * k * fundamental * (double) n / sampleRate));
    auto audio = stereoOf (sawtooth);
    OfflinePluginHost::render (*plugin, audio, blockSize);

    // From when the loudness matching has settled.
    const int skip = (int) (1.5 * sampleRate);
    for (int k = 1; k <= measuredHarmonics; ++k)
    {
        // For k = 20, 2200 Hz should come out at 2160 Hz, searched from 2130 to 2190 Hz. The
        // shifted harmonics lie 108 Hz apart, so each ±30 Hz window holds only one of them.
        const double expected = k * fundamental * shiftRatio;
        const double measured = SignalAnalysis::dominantFrequency (audio.getReadPointer (0) + skip, audio.getNumSamples() - skip,
                                                                   sampleRate, expected - 30.0, expected + 30.0);
        // Within one cent of its own shifted frequency.
        EXPECT_NEAR (SignalAnalysis::centsBetween (expected, measured), 0.0, 1.0)
            << "harmonic " << k << " came out at " << measured << " Hz, expected " << expected;
    }
}

using SignalMaker = std::function<std::vector<float> (int numSamples)>;

std::vector<float> pinkNoise (int numSamples)
{
    // White noise through a sum of first-order low-passes: a close fit to 1/f over the audio band.
    std::mt19937 generator (11);
    std::normal_distribution<float> white (0.0f, 1.0f);
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<float> samples ((size_t) numSamples);
    for (auto& sample : samples)
    {
        const float w = white (generator);
        b0 = 0.99886f * b0 + w * 0.0555179f;
        b1 = 0.99332f * b1 + w * 0.0750759f;
        b2 = 0.96900f * b2 + w * 0.1538520f;
        b3 = 0.86650f * b3 + w * 0.3104856f;
        b4 = 0.55000f * b4 + w * 0.5329522f;
        b5 = -0.7616f * b5 - w * 0.0168980f;
        sample = 0.05f * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f);
        // b6 is updated after the sample is formed, so its term enters one sample late.
        b6 = w * 0.115926f;
    }
    return samples;
}

std::vector<float> speechLike (int numSamples)
{
    // A gliding voice: harmonics of 110-180 Hz shaped by two formants, in 4 Hz syllables.
    std::vector<float> samples ((size_t) numSamples);
    double phase = 0.0;
    for (int n = 0; n < numSamples; ++n)
    {
        const double t = n / sampleRate;
        // f0 glides between 110 and 180 Hz at 0.7 Hz. Accumulating the phase, rather than
        // multiplying f0 by t, keeps every harmonic continuous while f0 moves.
        const double f0 = 145.0 + 35.0 * std::sin (twoPi * 0.7 * t);
        phase += twoPi * f0 / sampleRate;
        double value = 0.0;
        // The harmonic count follows f0: at 110 Hz the loop stops after 45 harmonics (4950 Hz).
        for (int harmonic = 1; harmonic * f0 < 5000.0; ++harmonic)
        {
            const double f = harmonic * f0;
            const double formants = std::exp (-std::pow ((f - 700.0) / 250.0, 2.0)) + 0.6 * std::exp (-std::pow ((f - 1800.0) / 400.0, 2.0));
            value += (0.05 + formants) / harmonic * std::sin (harmonic * phase);
        }
        // The syllable envelope swings between 0.1 and 1.0.
        const double syllables = 0.55 + 0.45 * std::sin (twoPi * 4.0 * t);
        samples[(size_t) n] = (float) (0.25 * syllables * value);
    }
    return samples;
}

struct SignalCase
{
    const char* name;
    SignalMaker make;
};

// GoogleTest calls this to print a failing case by its name instead of its raw bytes.
void PrintTo (const SignalCase& signalCase, std::ostream* os) { *os << signalCase.name; }

class HostedLoudness : public ::testing::TestWithParam<SignalCase> {};

TEST_P (HostedLoudness, OutputMatchesInputLoudness)
{
    auto plugin = loadStereo();
    ASSERT_NE (plugin, nullptr);

    const auto input = stereoOf (GetParam().make ((int) (6 * sampleRate)));
    auto audio = input;
    OfflinePluginHost::render (*plugin, audio, blockSize);

    const int tail = (int) (3 * sampleRate);
    const int latency = plugin->getLatencySamples();
    // The input window starts one latency earlier than the output tail, so it covers the input
    // that produced that tail: 3 s out of 6 s.
    const double inputRms = SignalAnalysis::rms (input.getReadPointer (0) + input.getNumSamples() - tail - latency, tail);
    const double outputRms = rmsOfTail (audio, 0, tail);
    // The output must match the input's loudness within 0.3 dB.
    EXPECT_NEAR (SignalAnalysis::toDecibels (outputRms / inputRms), 0.0, 0.3);
}

// The name generator turns each case's name into its test name, so the names must be unique and
// valid as test names.
INSTANTIATE_TEST_SUITE_P (
    Signals, HostedLoudness,
    ::testing::Values (
        SignalCase { "sine110", [] (int n) { return SignalAnalysis::sine (110.0, 0.4, sampleRate, n); } },
        SignalCase { "sine440", [] (int n) { return SignalAnalysis::sine (440.0, 0.4, sampleRate, n); } },
        SignalCase { "sine1000", [] (int n) { return SignalAnalysis::sine (1000.0, 0.4, sampleRate, n); } },
        SignalCase { "sine3000", [] (int n) { return SignalAnalysis::sine (3000.0, 0.4, sampleRate, n); } },
        SignalCase { "sine8000", [] (int n) { return SignalAnalysis::sine (8000.0, 0.4, sampleRate, n); } },
        SignalCase { "pinkNoise", pinkNoise },
        SignalCase { "speechLike", speechLike }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

/** The callback's inter-sample peak estimate, block by block as the host cut the audio: each
    sample, and the Catmull-Rom spline at quarter steps between neighbours within the block, the
    first point before a block being the previous block's last sample. */
float estimatedPeak (const float* y, int numSamples)
{
    // The estimate is the larger of the largest absolute sample and the three interpolated points
    // between each pair of neighbours inside a block.
    float peak = 0.0f;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        const float* block = y + start;
        for (int j = 0; j < n; ++j)
        {
            // The first sample of the whole signal has no sample before it, so 0 stands in for it.
            const float p0 = j == 0 ? (start > 0 ? block[-1] : 0.0f) : block[j - 1];
            const float p1 = block[j];
            // At a block's end, the missing neighbours repeat the last available point.
            const float p2 = j + 1 < n ? block[j + 1] : p1;
            const float p3 = j + 2 < n ? block[j + 2] : p2;
            peak = std::max (peak, std::abs (p1));
            // The last sample of a block is not interpolated towards the next block's first
            // sample.
            if (j + 1 >= n)
                continue;
            // a and b are the cubic's coefficients: at t = 0 the expression gives p1, and at t = 1
            // it gives p2, so the curve passes through both neighbours.
            const float a = ((2.0f * p0 - 5.0f * p1) + 4.0f * p2) - p3;
            const float b = ((3.0f * p1 - p0) - 3.0f * p2) + p3;
            for (const float t : { 0.25f, 0.5f, 0.75f })
                peak = std::max (peak, std::abs (0.5f * ((a * t * t + ((p2 - p0) * t + 2.0f * p1)) + b * t * t * t)));
        }
    }
    return peak;
}

/** The samples scaled to the given RMS level and clipped at full scale, a few times over: noise
    limited as hard as the loudest masters, its peaks all at full scale. */
std::vector<float> limited (std::vector<float> samples, double rmsLevel)
{
    // Clipping lowers the RMS, so the gain is worked out again each round to come closer to the
    // target level. The input must not be silent, or the gain divides by zero.
    for (int round = 0; round < 4; ++round)
    {
        const auto gain = (float) (rmsLevel / SignalAnalysis::rms (samples.data(), (int) samples.size()));
        for (auto& sample : samples)
            sample = std::clamp (sample * gain, -1.0f, 1.0f);
    }
    return samples;
}

std::vector<float> twoTones (double amplitude, int numSamples)
{
    std::vector<float> tone ((size_t) numSamples);
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = (float) (amplitude * (0.6 * std::sin (twoPi * 220.0 * (double) n / sampleRate)
                                        + 0.4 * std::sin (twoPi * 1375.0 * (double) n / sampleRate)));
    return tone;
}

std::vector<float> square (double frequency, int numSamples)
{
    std::vector<float> samples ((size_t) numSamples);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = std::fmod ((double) n * frequency / sampleRate, 1.0) < 0.5 ? 1.0f : -1.0f;
    return samples;
}

std::vector<float> sawtooth (double frequency, int numSamples)
{
    std::vector<float> samples ((size_t) numSamples);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = (float) (2.0 * std::fmod ((double) n * frequency / sampleRate, 1.0) - 1.0);
    return samples;
}

std::vector<float> uniformNoise (double peak, int numSamples)
{
    // The fixed seed makes every run use the same noise.
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> sample (-(float) peak, (float) peak);
    std::vector<float> samples ((size_t) numSamples);
    for (auto& value : samples)
        value = sample (generator);
    return samples;
}

/** A quiet tone with 10 ms of full-scale square wave in the middle. */
std::vector<float> burstInQuietTone (int numSamples)
{
    auto samples = SignalAnalysis::sine (440.0, 0.05, sampleRate, numSamples);
    const auto burst = square (220.0, (int) (0.01 * sampleRate));
    // The 480-sample burst starts at the midpoint, so numSamples / 2 + 480 must fit inside the
    // buffer.
    std::copy (burst.begin(), burst.end(), samples.begin() + numSamples / 2);
    return samples;
}

class HostedCeiling : public ::testing::TestWithParam<SignalCase> {};

TEST_P (HostedCeiling, NoSampleAndNoEstimatedPeakAboveTheCeiling)
{
    auto plugin = loadStereo();
    ASSERT_NE (plugin, nullptr);

    auto audio = stereoOf (GetParam().make ((int) (4 * sampleRate)));
    OfflinePluginHost::render (*plugin, audio, blockSize);

    // The ceiling's gain is worked out in float, so the scaled peak may land a rounding step above it.
    constexpr float peakCeiling = 0.966051f;
    // One float rounding step's worth of slack above the ceiling.
    constexpr float rounding = 1.0e-6f;
    for (int channel = 0; channel < 2; ++channel)
    {
        const float peak = estimatedPeak (audio.getReadPointer (channel), audio.getNumSamples());
        // getMagnitude gives the channel's largest absolute sample, which checks the plain samples
        // apart from the interpolated estimate.
        EXPECT_LE (audio.getMagnitude (channel, 0, audio.getNumSamples()), peakCeiling + rounding) << "channel " << channel;
        EXPECT_LE (peak, peakCeiling + rounding) << "channel " << channel;
        // The gain goes down only as far as the peak needs.
        EXPECT_GT (peak, 0.9f * peakCeiling) << "channel " << channel;
    }
}

// Every case here reaches full scale or close to it, so the ceiling has to pull each one down:
// tones at 0.95 and 0.99, a square and a sawtooth at full scale, and noise whose peaks sit at the
// rails.
INSTANTIATE_TEST_SUITE_P (
    DenseSignals, HostedCeiling,
    ::testing::Values (
        SignalCase { "twoTones95", [] (int n) { return twoTones (0.95, n); } },
        SignalCase { "twoTones99", [] (int n) { return twoTones (0.99, n); } },
        SignalCase { "square", [] (int n) { return square (220.0, n); } },
        SignalCase { "sawtooth", [] (int n) { return sawtooth (110.0, n); } },
        SignalCase { "uniformNoiseAtMinus6dB", [] (int n) { return uniformNoise (0.5, n); } },
        SignalCase { "limitedPinkNoiseAtMinus6dB", [] (int n) { return limited (pinkNoise (n), 0.5); } },
        SignalCase { "limitedPinkNoiseAtMinus3dB", [] (int n) { return limited (pinkNoise (n), 0.708); } },
        SignalCase { "burstInQuietTone", burstInQuietTone }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
