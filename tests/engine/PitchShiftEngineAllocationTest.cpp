/*
 * Checks that PitchShiftEngine allocates no memory during processing once prepareLikePlugin has
 * run, with the formant option off and on. A shared helper makes 400 process calls of random
 * length over a two-channel tone and silence, with a clear and a pitch-ratio change partway
 * through. ScopedAllocationCount counts only the allocations made inside that loop.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "EngineTestSupport.h"

#include <limits>

using namespace engine_test;

namespace
{
/** Calls of random lengths over sound, silence, a clear, a ratio change and a NaN sample. */
long allocationsWhileProcessing (PitchShiftEngine& engine)
{
    constexpr int maxCall = 4096;
    // The fixed seed makes the call lengths repeat from run to run, and the range includes both 0
    // and the full 4096.
    std::mt19937 lengths (5);
    std::uniform_int_distribution<int> lengthOf (0, maxCall);

    const auto tone = makeTone ({ { 440.0, 0.5 }, { 3000.0, 0.1 } }, 48000.0, maxCall);
    const ChannelArrays sound (2, tone);
    const ChannelArrays silence (2, std::vector<float> (maxCall, 0.0f));
    ChannelArrays broken = sound;
    broken[1][100] = std::numeric_limits<float>::quiet_NaN();
    ChannelArrays output (2, std::vector<float> (maxCall));

    // The counter starts after the buffers are built, so only what happens inside the loop counts.
    ScopedAllocationCount count;
    for (int call = 0; call < 400; ++call)
    {
        const int length = lengthOf (lengths);
        // Calls 40–79, 160–199 and 280–319 get silence, so the input switches between sound and
        // silence several times.
        const auto& input = (call / 40) % 3 == 1 ? silence : (call == 300 ? broken : sound);
        engine.process (input, length, output, length);
        if (call == 200)
            engine.clear();
        if (call == 250)
            engine.setPitchRatio (shiftRatio);
    }
    return count.allocations();
}
} // namespace

TEST (PitchShiftEngineAllocation, NothingAllocatesAfterPreparation)
{
    PitchShiftEngine engine (1u);
    prepareLikePlugin (engine, 2, 48000.0);
    EXPECT_EQ (allocationsWhileProcessing (engine), 0);
}

TEST (PitchShiftEngineAllocation, NothingAllocatesWithTheFormantOptionOn)
{
    PitchShiftEngine engine (1u);
    prepareLikePlugin (engine, 2, 48000.0);
    engine.setKeepFormantWithPitch (true);
    engine.setFormantRatio (1.1f);
    EXPECT_EQ (allocationsWhileProcessing (engine), 0);
}
