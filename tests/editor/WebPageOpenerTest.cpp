/*
 * Checks that openWebPageWithSystemCommand passes the URL to the desktop opener as exactly one
 * argument, never through a shell, and stays quiet when no opener is on the PATH.
 */
#include "WebPageOpener.h"

#include "FakeDesktopOpener.h"

#include <gtest/gtest.h>

TEST (WebPageOpener, HandsTheUrlToTheDesktopOpenerAsOneArgument)
{
    const FakeDesktopOpener opener;
    const auto url = juce::String ("https://orsella.example/versioncheck.html");

    openWebPageWithSystemCommand (url);

    const auto calls = opener.calls();
    ASSERT_EQ (calls.size(), 1u) << "the call returns once the opener has ended";
    EXPECT_EQ (calls[0], juce::StringArray (url));
}

TEST (WebPageOpener, NoShellInterpretsTheUrl)
{
    const FakeDesktopOpener opener;
    const auto marker = opener.directory().getChildFile ("injected");
    // Spaces, quotes, command substitution, backticks and an ampersand would each create the
    // marker file if a shell read the URL. The URL must arrive unchanged and the file must not
    // exist.
    const auto url = "https://orsella.example/a b\"c';x $(touch " + marker.getFullPathName() + ") `touch "
                     + marker.getFullPathName() + "` & touch " + marker.getFullPathName();

    openWebPageWithSystemCommand (url);

    const auto calls = opener.calls();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0], juce::StringArray (url));
    EXPECT_FALSE (marker.exists());
}

TEST (WebPageOpener, MissingOpenerIsSilent)
{
    const auto previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    const juce::TemporaryFile emptyFolder ("nowhere");
    emptyFolder.getFile().createDirectory();
    ::setenv ("PATH", emptyFolder.getFile().getFullPathName().toRawUTF8(), 1);

    EXPECT_NO_THROW (openWebPageWithSystemCommand ("https://orsella.example"));

    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    emptyFolder.getFile().deleteRecursively();
}
