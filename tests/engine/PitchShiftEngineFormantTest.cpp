#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "PitchShiftEngineInspector.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace engine_test;

namespace
{
constexpr std::uint32_t fixedSeed = 432u;

// ---------------------------------------------------------------------------------------------
// Output fingerprint

/** 64-bit FNV-1a over the bit patterns of every output sample, channel after channel. */
std::uint64_t fingerprint (const ChannelArrays& output)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const auto& channel : output)
        for (const float sample : channel)
        {
            std::uint32_t bits = 0;
            std::memcpy (&bits, &sample, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}

/** Tone, then silence long enough for the bypass, then tone and noise again; only the raw output of
    std::mt19937 is used, which the standard fixes, so the signal is the same on every library. */
ChannelArrays fingerprintSignal (int channels, double sampleRate)
{
    const auto length = static_cast<std::size_t> (sampleRate * 1.2);
    const auto tone = makeTone ({ { 220.0, 0.3 }, { 660.0, 0.15 }, { 2500.0, 0.05 } }, sampleRate, length);
    std::mt19937 noise (3u);
    ChannelArrays signal (static_cast<std::size_t> (channels), std::vector<float> (length));
    for (std::size_t i = 0; i < length; ++i)
    {
        const double seconds = static_cast<double> (i) / sampleRate;
        const bool silent = seconds >= 0.5 && seconds < 0.75;
        for (std::size_t c = 0; c < signal.size(); ++c)
        {
            const float noiseSample = (static_cast<float> (noise() >> 8) / 16777216.0f - 0.5f) * 0.02f;
            signal[c][i] = silent ? 0.0f : tone[i] * (c == 0 ? 1.0f : 0.7f) + noiseSample;
        }
    }
    return signal;
}

ChannelArrays processWithVaryingCalls (PitchShiftEngine& engine, const ChannelArrays& input)
{
    std::mt19937 lengths (11u);
    return processInCalls (engine, input, [&lengths] { return 1 + static_cast<int> (lengths() % 1500u); });
}
} // namespace

struct FingerprintCase
{
    const char* name;
    int channels;
    double sampleRate;
    std::uint64_t expected;
};

class FormantOptionOff : public testing::TestWithParam<FingerprintCase> {};

TEST_P (FormantOptionOff, LeavesTheOutputBitIdentical)
{
    // The fingerprints were recorded from the engine before the formant option was written.
    const auto& param = GetParam();
    PitchShiftEngine engine (fixedSeed);
    prepareLikePlugin (engine, param.channels, param.sampleRate);
    const auto output = processWithVaryingCalls (engine, fingerprintSignal (param.channels, param.sampleRate));
    EXPECT_EQ (fingerprint (output), param.expected) << param.name;
}

INSTANTIATE_TEST_SUITE_P (Layouts, FormantOptionOff,
                          testing::Values (FingerprintCase { "StereoAt48k", 2, 48000.0, 9324726317198645279ull },
                                           FingerprintCase { "MonoAt44k1", 1, 44100.0, 1395641919522223130ull }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
