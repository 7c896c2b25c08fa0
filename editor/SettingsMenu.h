#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ColorfulRoundedButton;

/** The settings overlay: a rounded 220 x 180 panel with three buttons that open the maker's web
    pages and a label with the version text. The editor creates it, centres it over itself and
    deletes it to close it. Message thread only. */
class SettingsMenu : public juce::Component
{
public:
    SettingsMenu();
    ~SettingsMenu() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Opens the page in the system's default browser; when that fails, through the system's own
        command. Failures are silent. Blocks until the launch returns. */
    void openWebPage (const juce::String& url);

private:
    std::unique_ptr<ColorfulRoundedButton> aboutButton;
    std::unique_ptr<ColorfulRoundedButton> checkUpdatesButton;
    std::unique_ptr<ColorfulRoundedButton> websiteButton;
    juce::Label versionLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsMenu)
};
