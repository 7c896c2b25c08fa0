#include "FakeDesktopOpener.h"

#include <cstdlib>

namespace
{
// One "call N" line per call, then one "arg ..." line per argument.
const char* const openerScript = R"(#!/bin/sh
record="$(dirname "$0")/calls.txt"
{
    printf 'call %s\n' "$#"
    for argument in "$@"; do printf 'arg %s\n' "$argument"; done
} >> "$record"
)";

constexpr int waitLimitMs = 10000;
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

    for (const auto& line : lines)
    {
        if (line.startsWith ("call "))
            result.emplace_back();
        else if (line.startsWith ("arg ") && ! result.empty())
            result.back().add (line.substring (4));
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
