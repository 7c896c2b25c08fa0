#include <gtest/gtest.h>

#include "NewProjectAudioProcessor.h"

#include <atomic>
#include <thread>

namespace
{
// The editor or host toggles "enabled" and the host saves and restores state while the audio
// thread processes: the only shared value is the parameter's atomic raw value (built with
// ThreadSanitizer in CI, this test must report no race).
TEST (ProcessorConcurrency, ToggleAndStateWhileProcessing)
{
    NewProjectAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    std::atomic<bool> running { true };

    std::thread audioThread ([&] {
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 400; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 512; ++i)
                    audio.setSample (channel, i, 0.3f * std::sin (0.05f * (float) (block * 512 + i)));
            processor.processBlock (audio, midi);
            // Not an assertion: returning early would leave the other threads running forever.
            EXPECT_TRUE (std::isfinite (audio.getSample (0, 511)));
        }
        running = false;
    });

    std::thread toggleThread ([&] {
        auto* enabled = processor.parameters.getParameter ("enabled");
        for (int i = 0; running; ++i)
            enabled->setValueNotifyingHost ((i & 1) != 0 ? 1.0f : 0.0f);
    });

    std::thread stateThread ([&] {
        juce::MemoryBlock state;
        while (running)
        {
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }
    });

    audioThread.join();
    toggleThread.join();
    stateThread.join();

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_EQ (state.getSize(), 106u);
}
} // namespace
