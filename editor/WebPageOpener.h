#pragma once

#include <juce_core/juce_core.h>

/** The system's own way to open a web page, for when the framework cannot launch the browser.

    On Windows the command interpreter's start command, through the C runtime's system call; on other
    systems the desktop opener (xdg-open), started directly with the URL as its one argument, so no
    shell ever parses the URL. Waits until the command ends, at most a few seconds on the desktop
    opener; the command's result is ignored. Message thread. */
void openWebPageWithSystemCommand (const juce::String& url);
