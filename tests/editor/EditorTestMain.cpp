#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's classes need the framework's message manager; this thread becomes its message thread.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
