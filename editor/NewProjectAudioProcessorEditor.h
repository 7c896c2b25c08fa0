#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

#include "SettingsMenu.h"

class NewProjectAudioProcessor;

/** The plug-in's fixed 300 x 400 window: it animates the frame loop of the current "enabled" state,
    flips "enabled" on a click and opens the settings overlay from the logo in its top right corner.

    Everything here runs on the message thread. The editor keeps no copy of the plug-in's state: it
    reads the raw value of "enabled" at every paint and every click. */
class NewProjectAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::Timer
{
public:
    /** Finds an embedded resource by name: returns its bytes and sets the size, or null and 0. */
    using ResourceLookup = std::function<const char* (const char* resourceName, int& dataSizeInBytes)>;

    /** Builds the window with the pictures of the plug-in's own resource table. */
    explicit NewProjectAudioProcessorEditor (NewProjectAudioProcessor& processorToEdit);

    /** Builds the window with pictures found through the given lookup instead of the built-in table. */
    NewProjectAudioProcessorEditor (NewProjectAudioProcessor& processorToEdit, ResourceLookup lookup);

    ~NewProjectAudioProcessorEditor() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Opens the settings overlay, or closes it when it is open. */
    void toggleSettingsMenu();

    /** The frame to show at a clock time, in [0, frameCount), or 0 when there are no frames. */
    int getFrameIndex (double timeSeconds, int frameCount) const;

    void timerCallback() override;

private:
    void showSettingsMenu();
    void hideSettingsMenu();

    void loadFrameSequences();
    void loadLogo();
    void createFallbackLogo();

    bool isEnabledOn() const;

    NewProjectAudioProcessor& audioProcessor;
    const ResourceLookup resourceLookup;

    std::vector<juce::Image> frames440;
    std::vector<juce::Image> frames432;
    const double framesPerSecond = 24.0;

    juce::TextButton settingsButton;
    std::unique_ptr<SettingsMenu> settingsMenu;
    juce::Image logoImage;
    bool settingsMenuVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessorEditor)
};
