#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "NewProjectAudioProcessor.h"

#include <random>

namespace
{
TEST (ProcessorAllocation, ProcessBlockAllocatesNothingWithinThePreparedSize)
{
    constexpr int preparedSize = 1024;
    NewProjectAudioProcessor processor;
    processor.prepareToPlay (48000.0, preparedSize);
    auto* enabled = processor.parameters.getParameter ("enabled");

    std::mt19937 random (3);
    std::uniform_int_distribution<int> lengthOf (0, preparedSize);
    std::uniform_real_distribution<float> sampleOf (-0.8f, 0.8f);
    juce::AudioBuffer<float> audio (2, preparedSize);
    juce::MidiBuffer midi;

    long allocations = 0;
    for (int call = 0; call < 600; ++call)
    {
        const int length = lengthOf (random);
        audio.setSize (2, length, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                audio.setSample (channel, i, call % 100 < 70 ? sampleOf (random) : 0.0f);

        if (call == 300)
            enabled->setValueNotifyingHost (0.0f);
        if (call == 350)
            enabled->setValueNotifyingHost (1.0f);

        ScopedAllocationCount count;
        processor.processBlock (audio, midi);
        allocations += count.allocations();
    }

    EXPECT_EQ (allocations, 0);
}
} // namespace
