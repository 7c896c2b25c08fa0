/*
 * Pins how PitchShiftEngine schedules its work into blocks, read through
 * PitchShiftEngineInspector. It covers the step counts per block for mono and stereo, where blocks
 * start relative to call boundaries at three sample rates, and the silence bypass and its
 * threshold. It also covers calls with no input, no output, zero or negative lengths, and arrays
 * smaller than the counts. Each test builds a fresh engine with the same seed and
 * prepareLikePlugin, calls process, then compares the inspector's internal state with recorded
 * values.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "PitchShiftEngineInspector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using namespace engine_test;

namespace
{
// Every engine here gets this seed, so any randomness inside the engine repeats from run to run.
constexpr std::uint32_t fixedSeed = 7u;

ChannelArrays constantBlock (int channels, int length, float value)
{
    return ChannelArrays (static_cast<std::size_t> (channels), std::vector<float> (static_cast<std::size_t> (length), value));
}

// Every channel gets the same 440 Hz tone, so the channel count changes the layout but not the
// signal.
ChannelArrays toneBlock (int channels, int length, double sampleRate)
{
    const auto tone = makeTone ({ { 440.0, 0.5 } }, sampleRate, static_cast<std::size_t> (length));
    return ChannelArrays (static_cast<std::size_t> (channels), tone);
}

// The length comes from the first channel and serves as both input and output count, so input must
// hold at least one channel.
void processOnce (PitchShiftEngine& engine, const ChannelArrays& input, ChannelArrays& output)
{
    const auto length = static_cast<int> (input.front().size());
    engine.process (input, length, output, length);
}
} // namespace

// spectralSteps is the expected spectralStepCount, firstBlockSteps is the expected step count of
// the block started by a 100-sample first call, and laterBlockSteps is that of the block started
// by the 600-sample call after it.
struct StepCountCase
{
    int channels;
    std::uint64_t spectralSteps;
    std::uint64_t firstBlockSteps;
    std::uint64_t laterBlockSteps;
};

class PitchShiftEngineStepCounts : public testing::TestWithParam<StepCountCase> {};

TEST_P (PitchShiftEngineStepCounts, MatchTheBlockLayout)
{
    const auto& param = GetParam();
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    prepareLikePlugin (engine, param.channels, 48000.0);
    const auto name = std::to_string (param.channels) + " channels";

    // The second pass runs after clear, so it checks that clear returns the engine to the
    // behaviour it had just after preparation.
    for (int pass = 0; pass < 2; ++pass)
    {
        ChannelArrays output = constantBlock (param.channels, 100, 0.0f);
        processOnce (engine, toneBlock (param.channels, 100, 48000.0), output);

        const auto& progress = inspector.progress();
        EXPECT_EQ (progress.blockStepCount, param.firstBlockSteps) << name << ", pass " << pass;
        // An index equal to the count means every step of the block ran within this call.
        EXPECT_EQ (progress.blockStepIndex, progress.blockStepCount) << name;
        EXPECT_EQ (inspector.spectralStepCount(), param.spectralSteps) << name;
        EXPECT_TRUE (progress.analysePreviousInput) << name;
        EXPECT_EQ (progress.timeRatio, 600.0f) << name;

        // Unlike the first block, this later block does not also analyse the previous input, and
        // its time ratio is back at 1.
        output = constantBlock (param.channels, 600, 0.0f);
        processOnce (engine, toneBlock (param.channels, 600, 48000.0), output);
        EXPECT_EQ (progress.blockStepCount, param.laterBlockSteps) << name;
        EXPECT_EQ (inspector.spectralStepCount(), param.spectralSteps) << name;
        EXPECT_FALSE (progress.analysePreviousInput) << name;
        EXPECT_EQ (progress.timeRatio, 1.0f) << name;

        engine.clear();
    }
}

// Stereo adds steps over mono: 17 against 16 spectral steps, and 26 and 23 against 22 and 20 block
// steps.
INSTANTIATE_TEST_SUITE_P (MonoAndStereo, PitchShiftEngineStepCounts,
                          testing::Values (StepCountCase { 1, 16, 22, 20 }, StepCountCase { 2, 17, 26, 23 }),
                          [] (const auto& caseInfo) { return std::to_string (caseInfo.param.channels) + "Channels"; });

// secondBlockSample is the sample of the second call at which the second block begins.
struct BlockTimingCase
{
    double sampleRate;
    int callLength;
    int secondBlockSample;
};

class PitchShiftEngineBlockTiming : public testing::TestWithParam<BlockTimingCase> {};

TEST_P (PitchShiftEngineBlockTiming, BlocksStartEveryHopWhateverTheCallLength)
{
    const auto& param = GetParam();
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    prepareLikePlugin (engine, 2, param.sampleRate);
    const auto input = toneBlock (2, param.callLength, param.sampleRate);
    auto output = input;

    processOnce (engine, input, output);
    // After the first call, the offset is minus the call length, meaning the block began at that
    // call's first sample; the offset counts back one per input sample since the block began.
    EXPECT_EQ (inspector.lastInputOffset(), -param.callLength);
    processOnce (engine, input, output);

    // At 48 kHz with 512-sample calls, the second block starts at sample 88. The offset is then 88
    // − 512 = −424 and samplesSinceBlock is 424, so the blocks lie 512 + 88 = 600 samples apart.
    // At 44.1 kHz they lie 551 samples apart, and at 96 kHz 1200.
    EXPECT_EQ (inspector.lastInputOffset(), param.secondBlockSample - param.callLength) << param.sampleRate << " Hz";
    EXPECT_EQ (inspector.progress().samplesSinceBlock, static_cast<std::uint64_t> (param.callLength - param.secondBlockSample));
}

INSTANTIATE_TEST_SUITE_P (Rates, PitchShiftEngineBlockTiming,
                          testing::Values (BlockTimingCase { 48000.0, 512, 88 }, BlockTimingCase { 44100.0, 512, 39 },
                                           BlockTimingCase { 96000.0, 1000, 200 }),
                          [] (const auto& caseInfo) { return std::to_string (static_cast<int> (caseInfo.param.sampleRate)) + "Hz"; });

struct SilenceCase
{
    double sampleRate;
    // firstBypassedCall is the index of the first silent call that the engine passes straight
    // through.
    int firstBypassedCall;
};

class PitchShiftEngineSilence : public testing::TestWithParam<SilenceCase> {};

TEST_P (PitchShiftEngineSilence, BypassesFromTwoWindowsOfSilenceOn)
{
    const auto& param = GetParam();
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    prepareLikePlugin (engine, 2, param.sampleRate);

    auto output = constantBlock (2, 512, 0.0f);
    for (int call = 0; call < 20; ++call)
        processOnce (engine, toneBlock (2, 512, param.sampleRate), output);

    const auto silence = constantBlock (2, 512, 0.0f);
    // Each silent call before the bypassed one must still leave the engine armed, that is, still
    // processing.
    for (int call = 1; call < param.firstBypassedCall; ++call)
    {
        processOnce (engine, silence, output);
        ASSERT_TRUE (inspector.silenceArmed()) << "call " << call << " at " << param.sampleRate << " Hz";
    }

    const auto offsetBefore = inspector.lastInputOffset();
    const auto readBefore = inspector.transform().outputRing.readPos;
    const auto writeBefore = inspector.transform().inputRing.writePos;

    // Quiet but not zero, so that the output can only equal it by passing it through.
    const auto whisper = constantBlock (2, 512, 1e-10f);
    output = constantBlock (2, 512, 5.0f);
    processOnce (engine, whisper, output);

    // Bypass shows as a disarmed engine whose output equals its input. The block offset and output
    // read position stay put while the input ring keeps taking samples, and samplesSinceBlock
    // reads the largest uint64 value.
    EXPECT_FALSE (inspector.silenceArmed()) << "call " << param.firstBypassedCall << " at " << param.sampleRate << " Hz";
    EXPECT_EQ (output, whisper);
    EXPECT_EQ (inspector.lastInputOffset(), offsetBefore);
    EXPECT_EQ (inspector.transform().outputRing.readPos, readBefore);
    // The write position wraps modulo the ring length.
    EXPECT_EQ (inspector.transform().inputRing.writePos, (writeBefore + 512) % inspector.transform().inputRingLength);
    EXPECT_EQ (inspector.progress().samplesSinceBlock, std::numeric_limits<std::uint64_t>::max());

    // The next sound runs through the engine again, starting a block at its first sample.
    processOnce (engine, toneBlock (2, 512, param.sampleRate), output);
    // Sound re-arms the engine and resets the silent count. A samplesSinceBlock of 512 shows that
    // a block began at the call's first sample.
    EXPECT_TRUE (inspector.silenceArmed());
    EXPECT_EQ (inspector.silentSamples(), 0u);
    EXPECT_EQ (inspector.progress().samplesSinceBlock, 512u);
}

INSTANTIATE_TEST_SUITE_P (Rates, PitchShiftEngineSilence,
                          testing::Values (SilenceCase { 48000.0, 11 }, SilenceCase { 44100.0, 10 }),
                          [] (const auto& caseInfo) { return std::to_string (static_cast<int> (caseInfo.param.sampleRate)) + "Hz"; });

struct SilenceLevelCase
{
    const char* name;
    float level;
    // silent tells whether a block at this level extends the silent count.
    bool silent;
};

class PitchShiftEngineSilenceLevel : public testing::TestWithParam<SilenceLevelCase> {};

TEST_P (PitchShiftEngineSilenceLevel, CountsTheSumOverChannelsAndSamples)
{
    const auto& param = GetParam();
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    prepareLikePlugin (engine, 2, 48000.0);
    auto output = constantBlock (2, 512, 0.0f);

    // The silent count grows by 512 for two channels of 512 zeros, so it counts sample frames, not
    // channel-samples.
    processOnce (engine, constantBlock (2, 512, 0.0f), output);
    ASSERT_EQ (inspector.silentSamples(), 512u);

    processOnce (engine, constantBlock (2, 512, param.level), output);
    // A quiet enough block extends the count to 1024, while any other block resets it to 0. Per
    // the cases, 9e-10 still counts as silent but 1e-9, NaN and infinity do not.
    EXPECT_EQ (inspector.silentSamples(), param.silent ? 1024u : 0u) << param.name;
}

INSTANTIATE_TEST_SUITE_P (Levels, PitchShiftEngineSilenceLevel,
                          testing::Values (SilenceLevelCase { "OneE9", 1e-9f, false }, SilenceLevelCase { "NineE10", 9e-10f, true },
                                           SilenceLevelCase { "NaN", std::numeric_limits<float>::quiet_NaN(), false },
                                           SilenceLevelCase { "Infinity", std::numeric_limits<float>::infinity(), false }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (PitchShiftEngine, ABlockWithoutNewInputHoldsTheCarriedOutput)
{
    // Calls without input still start blocks; such a block measures no phase advance of its input,
    // so it must neither turn the carried output backwards nor forwards.
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    prepareLikePlugin (engine, 2, 48000.0);
    auto output = constantBlock (2, 600, 0.0f);
    const auto tone = makeTone ({ { 220.0, 0.3 }, { 1000.0, 0.2 } }, 48000.0, 6000);
    // Ten 600-sample calls of a two-tone signal build up an output spectrum worth carrying.
    for (std::size_t start = 0; start < tone.size(); start += 600)
    {
        const std::vector<float> call (tone.begin() + static_cast<std::ptrdiff_t> (start),
                                       tone.begin() + static_cast<std::ptrdiff_t> (start + 600));
        processOnce (engine, { call, call }, output);
    }

    // The first call without input still analyses the last call's; the second analyses nothing.
    const ChannelArrays noInput (2);
    engine.process (noInput, 0, output, 600);
    ASSERT_TRUE (inspector.progress().analyseNewInput);
    const auto carried = inspector.bandStates();
    engine.process (noInput, 0, output, 600);
    ASSERT_FALSE (inspector.progress().analyseNewInput);

    // The tolerance is relative to the strongest band, so it scales with the signal level.
    float strongest = 0.0f;
    for (const auto& band : carried)
        strongest = std::max (strongest, std::abs (band.outputSpectrum));
    for (std::size_t i = 0; i < carried.size(); ++i)
        ASSERT_LT (std::abs (inspector.bandStates()[i].outputSpectrum - carried[i].outputSpectrum), 1e-5f * strongest)
            << "band " << i << " of " << carried.size();
}

// An output count of zero must leave the output untouched and the read position fixed. The input
// ring still advances by 300 and the block offset moves back by 300.
TEST (PitchShiftEngine, ZeroOutputSamplesStillFeedTheInput)
{
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    prepareLikePlugin (engine, 2, 48000.0);
    auto output = toneBlock (2, 512, 48000.0);
    // Input and output are the same arrays here, so processing runs in place.
    processOnce (engine, output, output);

    const auto before = output;
    const auto writeBefore = inspector.transform().inputRing.writePos;
    const auto offsetBefore = inspector.lastInputOffset();
    const auto readBefore = inspector.transform().outputRing.readPos;

    engine.process (toneBlock (2, 300, 48000.0), 300, output, 0);

    EXPECT_EQ (output, before);
    EXPECT_EQ (inspector.transform().inputRing.writePos, (writeBefore + 300) % inspector.transform().inputRingLength);
    EXPECT_EQ (inspector.lastInputOffset(), offsetBefore - 300);
    EXPECT_EQ (inspector.transform().outputRing.readPos, readBefore);
}

// Zero and negative counts must leave the offset and the input write position at the values that
// preparation left.
TEST (PitchShiftEngine, EmptyCallsChangeNothingVisible)
{
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    prepareLikePlugin (engine, 1, 48000.0);
    ChannelArrays none (1);

    engine.process (none, 0, none, 0);
    engine.process (none, -5, none, -5);

    EXPECT_EQ (inspector.lastInputOffset(), -1);
    EXPECT_EQ (inspector.transform().inputRing.writePos, 2400u);
}

// When the arrays hold fewer channels or samples than the counts ask for, process copies what the
// arrays hold and does not advance the engine.
TEST (PitchShiftEngine, ArraysTooSmallForTheCountsPassThroughWhatTheyHold)
{
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    prepareLikePlugin (engine, 2, 48000.0);

    // One channel is given to an engine prepared for two.
    const ChannelArrays oneChannel { { 0.5f, 0.25f } };
    ChannelArrays output { { 0.0f, 0.0f } };
    engine.process (oneChannel, 2, output, 2);
    EXPECT_EQ (output, oneChannel);

    const ChannelArrays shortChannels { { 0.5f }, { 0.25f } };
    ChannelArrays longOutput (2, std::vector<float> (4, 9.0f));
    // Each channel holds one sample but the count is 4; the output must repeat that sample in all
    // four places, replacing the 9s.
    engine.process (shortChannels, 4, longOutput, 4);
    EXPECT_EQ (longOutput, (ChannelArrays { { 0.5f, 0.5f, 0.5f, 0.5f }, { 0.25f, 0.25f, 0.25f, 0.25f } }));

    EXPECT_EQ (inspector.lastInputOffset(), -1);
    EXPECT_EQ (inspector.transform().inputRing.writePos, 2400u);
}
