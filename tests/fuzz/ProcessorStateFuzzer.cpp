// Restores any bytes as the processor's saved state. Each input starts from the default state;
// afterwards "enabled" must be plainly on or off, the state must save and restore to the same
// bytes, and bytes that cannot be a state blob must have changed nothing.

#include "FuzzTarget.h"
#include "NewProjectAudioProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    NewProjectAudioProcessor processor;
    juce::MemoryBlock defaultState;

    Fixture() { processor.getStateInformation (defaultState); }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}

juce::MemoryBlock saved (NewProjectAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

bool couldBeABlob (const std::uint8_t* data, std::size_t size)
{
    return size > 8 && std::memcmp (data, "VC2!", 4) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;

    auto& [juceInitialiser, processor, defaultState] = fixture();
    processor.setStateInformation (defaultState.getData(), static_cast<int> (defaultState.getSize()));

    processor.setStateInformation (data, static_cast<int> (size));

    const float enabled = processor.parameters.getRawParameterValue ("enabled")->load();
    if (enabled != 0.0f && enabled != 1.0f)
        fail ("\"enabled\" is neither on nor off");

    const auto first = saved (processor);
    if (! couldBeABlob (data, size) && first != defaultState)
        fail ("bytes that are no state blob changed the state");

    processor.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    if (saved (processor) != first)
        fail ("the saved state does not restore to itself");

    return 0;
}
