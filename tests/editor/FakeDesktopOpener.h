#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Puts a stand-in for the desktop opener (xdg-open) first on PATH for its lifetime. The stand-in
    opens nothing: it records the arguments of every call, so tests never launch a real browser. */
class FakeDesktopOpener
{
public:
    FakeDesktopOpener();
    ~FakeDesktopOpener();

    /** The arguments of each call so far, in order. */
    std::vector<juce::StringArray> calls() const;

    /** Waits until at least `count` calls are recorded or a few seconds have passed (some callers
        start the opener without waiting for it); returns the calls seen. */
    std::vector<juce::StringArray> waitForCalls (size_t count) const;

    juce::File directory() const { return folder.getFile(); }

private:
    juce::TemporaryFile folder;
    juce::String previousPath;
};
