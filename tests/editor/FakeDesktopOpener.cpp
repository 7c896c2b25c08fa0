#include "FakeDesktopOpener.h"

#include <cstdlib>

namespace
{
// One "call N" line per call, one "arg ..." line per argument, then an "end" line: a call counts
// only once its end line is there, so a record that is still being written is never read as
// a call without its arguments.
const char* const openerScript = R"(#!/bin/sh
record="$(dirname "$0")/calls.txt"
{
    printf 'call %s\n' "$#"
    for argument in "$@"; do printf 'arg %s\n' "$argument"; done
    printf 'end\n'
} >> "$record"
)";

// The opener runs as a process of its own, started by the plug-in and not waited for; the limit
// only ends the wait for a call that never comes, however busy the machine.
constexpr int waitLimitMs = 120000;
constexpr int pollIntervalMs = 20;
} // namespace

FakeDesktopOpener::FakeDesktopOpener()
    : folder ("opener")
{
    const auto dir = folder.getFile();
    dir.createDirectory();
    const auto script = dir.getChildFile ("xdg-open");
    script.replaceWithText (openerScript, false, false, "\n");
    script.setExecutePermission (true);

    previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (dir.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
}

FakeDesktopOpener::~FakeDesktopOpener()
{
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    folder.getFile().deleteRecursively();
}

std::vector<juce::StringArray> FakeDesktopOpener::calls() const
{
    std::vector<juce::StringArray> result;
    juce::StringArray lines;
    lines.addLines (directory().getChildFile ("calls.txt").loadFileAsString());

    juce::StringArray arguments;

    for (const auto& line : lines)
    {
        if (line.startsWith ("call "))
            arguments.clear();
        else if (line.startsWith ("arg "))
            arguments.add (line.substring (4));
        else if (line == "end")
            result.push_back (arguments);
    }

    return result;
}

std::vector<juce::StringArray> FakeDesktopOpener::waitForCalls (size_t count) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + waitLimitMs;
    auto seen = calls();

    while (seen.size() < count && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::Thread::sleep (pollIntervalMs);
        seen = calls();
    }

    return seen;
}
