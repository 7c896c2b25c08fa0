/*
 * Checks that once configure has run, no OverlapAddTransform call allocates. ScopedAllocationCount
 * counts from its construction onward. The loop then drives setHop, clear, pushing and analysing
 * each channel at two delays, synthesis, and per-sample output for twice the window. At 2205
 * samples with a hop of 551 that is nine blocks for each channel count.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "OverlapAddTransform.h"

#include <vector>

TEST (OverlapAddTransformAllocation, NothingAllocatesAfterConfigure)
{
    for (const std::uint64_t channels : { 1u, 2u })
    {
        constexpr std::uint64_t window = 2205, hop = 551;
        std::vector<float> input (hop, 0.25f), output (2 * window);
        OverlapAddTransform transform;
        transform.configure (channels, channels, window, hop);

        ScopedAllocationCount count;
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
        // Changing the window shape and skew after setup must also reuse the existing buffers.
        transform.setHop (hop, WindowShape::confinedGaussian, 0.2f);
        transform.clear (0.1f);
        EXPECT_EQ (count.allocations(), 0) << channels << " channels";
    }
}
