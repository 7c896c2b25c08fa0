#include "WebPageOpener.h"

#include <cstdlib>

#if JUCE_WINDOWS

void openWebPageWithSystemCommand (const juce::String& url)
{
    // The empty title in quotes keeps start from taking the quoted URL for the window title.
    const auto command = "start \"\" \"" + url + "\"";
    [[maybe_unused]] const auto result = std::system (command.toRawUTF8());
}

#else

namespace
{
// The desktop opener normally hands the page to a running browser and returns at once; the bound
// keeps a browser that stays in the foreground from freezing the window.
constexpr int desktopOpenerTimeoutMs = 5000;
} // namespace

void openWebPageWithSystemCommand (const juce::String& url)
{
    juce::ChildProcess opener;

    if (opener.start (juce::StringArray { "xdg-open", url }, 0))
        opener.waitForProcessToFinish (desktopOpenerTimeoutMs);
}

#endif
