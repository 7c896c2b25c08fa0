/*
 * Checks that the processor's audio path makes no heap allocation once prepared. Blocks of random
 * length up to the prepared size are processed, with the enabled parameter toggled and host resets
 * and host bypass mixed in. The allocations counted around each call are summed and must come to
 * zero. The second test also runs a minute of constantly switching audio and requires every output
 * sample to be finite.
 */
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "NewProjectAudioProcessor.h"

#include <cmath>
#include <random>

namespace
{
TEST (ProcessorAllocation, ProcessBlockAndResetAllocateNothingWithinThePreparedSize)
{
    constexpr int preparedSize = 1024;
    NewProjectAudioProcessor processor;
    processor.prepareToPlay (48000.0, preparedSize);
    auto* enabled = processor.parameters.getParameter ("enabled");

    // A fixed seed makes every run draw the same lengths and samples, so a failure repeats.
    std::mt19937 random (3);
    // Zero is included, so empty blocks are processed too.
    std::uniform_int_distribution<int> lengthOf (0, preparedSize);
    std::uniform_real_distribution<float> sampleOf (-0.8f, 0.8f);
    juce::AudioBuffer<float> audio (2, preparedSize);
    juce::MidiBuffer midi;

    long allocations = 0;
    for (int call = 0; call < 600; ++call)
    {
        const int length = lengthOf (random);
        // The last argument asks the buffer to avoid reallocating. No length exceeds the 1024
        // samples it was created with, and the resize happens before the counted scope opens.
        audio.setSize (2, length, false, false, true);
        // Calls 0 to 69 of each hundred carry noise and calls 70 to 99 carry silence, so
        // processing passes from sound into silence and back.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                audio.setSample (channel, i, call % 100 < 70 ? sampleOf (random) : 0.0f);

        // The processor is off for calls 300 to 349. The reset at call 320 therefore happens while
        // off, and the resets at 75, 175 and so on to 575 fall in the silent part of each hundred.
        if (call == 300)
            enabled->setValueNotifyingHost (0.0f);
        if (call == 350)
            enabled->setValueNotifyingHost (1.0f);

        ScopedAllocationCount count;
        // A host's pause resets the processor, possibly on the audio thread: on and off, in sound
        // and in silence.
        if (call % 100 == 75 || call == 320)
            processor.reset();
        processor.processBlock (audio, midi);
        allocations += count.allocations();
    }

    EXPECT_EQ (allocations, 0);
}

TEST (ProcessorAllocation, AMinuteOfSwitchingEveryBlockStaysFiniteAndAllocatesNothing)
{
    constexpr double sampleRate = 48000.0;
    constexpr int preparedSize = 512;
    NewProjectAudioProcessor processor;
    processor.prepareToPlay (sampleRate, preparedSize);
    auto* enabled = processor.parameters.getParameter ("enabled");

    // Every block switches between on, off and the host's bypass, so fades are cut short and
    // reversed all the time; the audio is a loud chord with noise.
    std::mt19937 random (8);
    // Lengths start at 1 here, so every block carries audio.
    std::uniform_int_distribution<int> lengthOf (1, preparedSize);
    enum Path { on, off, bypassed, numPaths };
    // A step of 1 or 2 modulo numPaths always lands on a different path. From on, a step of 1
    // gives off and a step of 2 gives bypassed.
    std::uniform_int_distribution<int> pathStepOf (1, numPaths - 1);
    std::uniform_real_distribution<float> noiseOf (-0.3f, 0.3f);
    juce::AudioBuffer<float> audio (2, preparedSize);
    juce::MidiBuffer midi;

    long allocations = 0;
    long nonFinite = 0;
    int path = on;
    // The run covers 60 × 48000 = 2,880,000 samples. The last block may run past that.
    for (long start = 0; start < (long) (60 * sampleRate);)
    {
        const int length = lengthOf (random);
        audio.setSize (2, length, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
            {
                // Time carries on from block to block, so the chord is continuous across block
                // edges. On channel 1 the second sine is offset by one radian.
                const auto t = (float) ((double) (start + i) / sampleRate);
                // The peak is at most 0.3 + 0.3 + 0.3 = 0.9 once the noise is added.
                const float chord = 0.3f * std::sin (1382.3f * t) + 0.3f * std::sin (2073.5f * t + (float) channel);
                audio.setSample (channel, i, chord + noiseOf (random));
            }

        path = (path + pathStepOf (random)) % numPaths;
        // Host bypass leaves the parameter on, so only the call to processBlockBypassed marks that
        // path.
        enabled->setValueNotifyingHost (path == off ? 0.0f : 1.0f);

        {
            ScopedAllocationCount count;
            if (path == bypassed)
                processor.processBlockBypassed (audio, midi);
            else
                processor.processBlock (audio, midi);
            allocations += count.allocations();
        }

        // The output is checked after the counted scope has closed.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                nonFinite += std::isfinite (audio.getSample (channel, i)) ? 0 : 1;
        start += length;
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (nonFinite, 0);
}
} // namespace
