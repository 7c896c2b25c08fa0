// Its own executable: replacing the global allocation functions would disturb the other tests.

#include <gtest/gtest.h>

#include "EngineTestSupport.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace
{
/** Heap allocations made while counting is on; only the test thread allocates while it is. */
struct AllocationCounter
{
    bool counting = false;
    long allocations = 0;
};

AllocationCounter& allocationCounter()
{
    static AllocationCounter counter;
    return counter;
}

void* allocate (std::size_t size)
{
    auto& counter = allocationCounter();
    if (counter.counting)
        ++counter.allocations;
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

using namespace engine_test;

TEST (PitchShiftEngineAllocation, NothingAllocatesAfterPreparation)
{
    constexpr int maxCall = 4096;
    std::mt19937 lengths (5);
    std::uniform_int_distribution<int> lengthOf (0, maxCall);

    PitchShiftEngine engine (1u);
    prepareLikePlugin (engine, 2, 48000.0);

    const auto tone = makeTone ({ { 440.0, 0.5 }, { 3000.0, 0.1 } }, 48000.0, maxCall);
    const ChannelArrays sound (2, tone);
    const ChannelArrays silence (2, std::vector<float> (maxCall, 0.0f));
    ChannelArrays broken = sound;
    broken[1][100] = std::numeric_limits<float>::quiet_NaN();
    ChannelArrays output (2, std::vector<float> (maxCall));

    allocationCounter().counting = true;
    for (int call = 0; call < 400; ++call)
    {
        const int length = lengthOf (lengths);
        const auto& input = call == 300 ? broken : ((call / 40) % 3 == 1 ? silence : sound);
        engine.process (input, length, output, length);
        if (call == 200)
            engine.clear();
        if (call == 250)
            engine.setPitchRatio (shiftRatio);
    }
    allocationCounter().counting = false;

    EXPECT_EQ (allocationCounter().allocations, 0);
}
