// Built as its own executable because it replaces the global allocation functions to count
// every heap allocation the transform makes.

#include <gtest/gtest.h>

#include "OverlapAddTransform.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace
{
std::size_t allocationCount = 0;

void* countedAllocation (std::size_t size)
{
    ++allocationCount;
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

TEST (OverlapAddTransformAllocation, NothingAllocatesAfterConfigure)
{
    for (const std::uint64_t channels : { 1u, 2u })
    {
        constexpr std::uint64_t window = 2205, hop = 551;
        std::vector<float> input (hop, 0.25f), output (2 * window);
        OverlapAddTransform transform;
        transform.configure (channels, channels, window, hop);

        const std::size_t before = allocationCount;
        transform.setHop (hop, WindowShape::kaiser, 0.0f);
        transform.clear (0.1f);
        for (std::uint64_t t = 0; t < output.size(); ++t)
        {
            if (t % hop == 0)
            {
                for (std::uint64_t c = 0; c < channels; ++c)
                    transform.pushInput (c, input.data(), hop);
                transform.advanceInput (hop);
                for (std::uint64_t c = 0; c < channels; ++c)
                {
                    transform.analyseChannel (c, hop);
                    transform.analyseChannel (c, 0);
                }
                for (std::uint64_t c = 0; c < channels; ++c)
                    transform.synthesiseChannel (c);
            }
            output[t] = transform.takeOutputSample (0);
            transform.advanceOutput (1);
        }
        transform.setHop (hop, WindowShape::confinedGaussian, 0.2f);
        transform.clear (0.1f);
        const std::size_t after = allocationCount;

        EXPECT_EQ (after - before, 0u) << channels << " channels";
    }
}
