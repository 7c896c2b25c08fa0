/*
 * Checks GainStage::nextGain, which takes matching input and output blocks and returns a gain for
 * the output. Across calls the stage keeps input and output energies, the current gain and each
 * channel's last output sample. The gain settles at the input-to-output level ratio, held to a
 * range, and is capped so that an estimate of the peak between samples stays under a ceiling. It
 * drops at once and rises slowly. prepare sets the channel count and sample rate, and reset must
 * return the stage to its prepared state.
 */
#include <gtest/gtest.h>

#include "GainStage.h"

#include <cmath>
#include <ostream>
#include <vector>

namespace
{
using Channels = GainStage::Channels;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
// The expected gains in the ceiling cases are derived from this value.
constexpr float peakCeiling = 0.966051f;

Channels constant (float value) { return Channels (2, std::vector<float> (blockSize, value)); }

/** Samples a, a, -a, -a, ...: a tone at a quarter of the sample rate whose crests fall halfway
    between samples. The spline through -a, a, a, -a reaches 1.25 a there. */
Channels crestsBetweenSamples (float a)
{
    Channels channels (2, std::vector<float> (blockSize));
    for (auto& channel : channels)
        for (int i = 0; i < blockSize; ++i)
            channel[(size_t) i] = i % 4 < 2 ? a : -a;
    return channels;
}

GainStage preparedStage()
{
    GainStage stage;
    // Stereo at 48 kHz; with blockSize 480, each block is 10 ms.
    stage.prepare (2, sampleRate);
    return stage;
}

/** The gain after enough blocks of the same input and output for the gain to settle. */
float settledGain (GainStage& stage, const Channels& input, const Channels& output)
{
    float gain = 0.0f;
    // Four seconds of blocks: 4 × 48000 / 480 = 400 calls, well past the quarter-second rise.
    for (int block = 0; block < (int) (4.0 * sampleRate) / blockSize; ++block)
        gain = stage.nextGain (input, output, 2, blockSize);
    return gain;
}

struct LoudnessCase
{
    const char* name;
    float inputLevel;
    float outputLevel;
    float expectedGain;
};

void PrintTo (const LoudnessCase& loudnessCase, std::ostream* os) { *os << loudnessCase.name; }

class GainStageLoudness : public ::testing::TestWithParam<LoudnessCase> {};

TEST_P (GainStageLoudness, SettlesAtTheLevelRatioWithinTheRange)
{
    auto stage = preparedStage();
    const auto gain = settledGain (stage, constant (GetParam().inputLevel), constant (GetParam().outputLevel));
    EXPECT_NEAR (gain, GetParam().expectedGain, 1.0e-5f);
}

// The table shows the range. Ratios inside it are used as they are (0.2 / 0.19 ≈ 1.053, and 0.95).
// A ratio of 2 is held to 1.08 and a ratio of 0.5 to 0.85. Silence on either side leaves the gain
// at 1.
INSTANTIATE_TEST_SUITE_P (Table, GainStageLoudness,
                          ::testing::Values (LoudnessCase { "equal", 0.2f, 0.2f, 1.0f },
                                             LoudnessCase { "outputSlightlyQuieter", 0.2f, 0.19f, 0.2f / 0.19f },
                                             LoudnessCase { "outputSlightlyLouder", 0.19f, 0.2f, 0.95f },
                                             LoudnessCase { "outputHalfAsLoud", 0.2f, 0.1f, 1.08f },
                                             LoudnessCase { "outputTwiceAsLoud", 0.1f, 0.2f, 0.85f },
                                             LoudnessCase { "silentOutput", 0.2f, 0.0f, 1.0f },
                                             LoudnessCase { "silentInput", 0.0f, 0.2f, 1.0f }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

struct CeilingCase
{
    const char* name;
    float sampleLevel;
    float expectedGain;
};

void PrintTo (const CeilingCase& ceilingCase, std::ostream* os) { *os << ceilingCase.name; }

class GainStageCeiling : public ::testing::TestWithParam<CeilingCase> {};

TEST_P (GainStageCeiling, HoldsTheEstimatedPeakBetweenSamples)
{
    // Input and output alike, so the loudness match alone would leave the gain at 1.
    auto stage = preparedStage();
    const auto signal = crestsBetweenSamples (GetParam().sampleLevel);
    // One call on a fresh stage is enough, since a falling gain takes effect at once.
    EXPECT_NEAR (stage.nextGain (signal, signal, 2, blockSize), GetParam().expectedGain, 1.0e-6f);
}

// With crests at 1.25 × level: 0.7 gives 0.875, under the ceiling, so the gain is 1. 0.85 gives
// 1.0625, so the gain is the ceiling divided by 1.0625, about 0.909. 2.0 gives 2.5 and a gain of
// about 0.386, below the 0.85 floor of the loudness range.
INSTANTIATE_TEST_SUITE_P (Table, GainStageCeiling,
                          ::testing::Values (CeilingCase { "crestsBelowTheCeiling", 0.7f, 1.0f },
                                             // Every sample is below the ceiling, the crests are not.
                                             CeilingCase { "onlyCrestsAboveTheCeiling", 0.85f, peakCeiling / (1.25f * 0.85f) },
                                             // The ceiling wins over the loudness range.
                                             CeilingCase { "farAboveTheCeiling", 2.0f, peakCeiling / 2.5f }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (GainStage, FallsAtOnceAndRisesWithAQuarterSecondTimeConstant)
{
    auto stage = preparedStage();
    const auto loud = crestsBetweenSamples (2.0f);
    // The ceiling pulls the gain to about 0.386 in the very first block.
    const float lowGain = stage.nextGain (loud, loud, 2, blockSize);
    ASSERT_LT (lowGain, 0.5f);

    const auto quiet = constant (0.2f);
    float gain = lowGain;
    // A quarter second is 48000 × 0.25 / 480 = 25 blocks of equal input and output, whose target
    // gain is 1.
    for (int block = 0; block < (int) (0.25 * sampleRate) / blockSize; ++block)
        gain = stage.nextGain (quiet, quiet, 2, blockSize);

    // After one time constant, the way to the target (1) is down to 1/e.
    EXPECT_NEAR ((1.0f - gain) / (1.0f - lowGain), std::exp (-1.0f), 1.0e-4f);
    // The stage keeps each channel's last output sample with the returned gain applied, here 0.2 ×
    // gain on both channels.
    EXPECT_EQ (stage.previousOutputSamples(), std::vector<float> (2, 0.2f * gain));
}

TEST (GainStage, ResetStartsAfreshAsAfterPreparation)
{
    auto used = preparedStage();
    const auto loud = crestsBetweenSamples (2.0f);
    used.nextGain (loud, loud, 2, blockSize);
    used.nextGain (constant (0.1f), constant (0.3f), 2, blockSize);
    // The calls above leave a lowered gain, filled energies and nonzero previous samples, all of
    // which reset must clear.
    used.reset();

    EXPECT_EQ (used.inputEnergy(), 0.0f);
    EXPECT_EQ (used.outputEnergy(), 0.0f);
    EXPECT_EQ (used.gain(), 1.0f);
    EXPECT_EQ (used.previousOutputSamples(), std::vector<float> (2, 0.0f));

    auto fresh = preparedStage();
    // Gains that are bitwise equal over several blocks, a silent one included, show that no state
    // survives reset.
    for (const auto level : { 0.9f, 0.1f, 0.4f, 0.0f, 0.6f })
    {
        const auto input = crestsBetweenSamples (level);
        const auto output = constant (0.5f * level);
        EXPECT_EQ (used.nextGain (input, output, 2, blockSize), fresh.nextGain (input, output, 2, blockSize)) << "level " << level;
    }
}

TEST (GainStage, AnEmptyBlockChangesNothing)
{
    auto stage = preparedStage();
    // A zero-length block returns 1 on a fresh stage and adds no energy.
    EXPECT_EQ (stage.nextGain (constant (0.5f), constant (0.5f), 2, 0), 1.0f);
    EXPECT_EQ (stage.inputEnergy(), 0.0f);

    GainStage unprepared;
    // Without prepare, nextGain still returns 1 for a full block.
    EXPECT_EQ (unprepared.nextGain (constant (0.5f), constant (0.5f), 2, blockSize), 1.0f);
}
} // namespace
