// Restores any bytes as the host's state stream of the built module's audio component
// (IComponent::setState), loaded with the platform's library loader as a host loads it. Each
// input is restored twice, once over the default state and once over another (off and bypassed).
// Whether the plug-in takes a stream depends on the stream alone, so both answers must agree; a
// stream that is refused (an error to the host) must have changed nothing, and one that ends in a
// private section too large for it must be refused. Afterwards the component must save a
// well-formed stream whose "enabled" value is a finite number and that restores to itself.

#include "FuzzTarget.h"

#include "ComponentInstance.h"
#include "PluginModule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

constexpr char identifier[] = "JUCEPrivateData";
constexpr std::size_t identifierSize = sizeof (identifier) - 1;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}

/** The bytes with the first occurrence of text replaced by a replacement of the same length. */
Bytes withReplaced (Bytes bytes, const std::string& text, const std::string& replacement)
{
    const auto found = std::search (bytes.begin(), bytes.end(), text.begin(), text.end());

    if (found == bytes.end() || text.size() != replacement.size())
        fail ("the default stream is not as the framework writes it");

    std::copy (replacement.begin(), replacement.end(), found);
    return bytes;
}

struct Fixture
{
    VelantorTest::PluginModule module { VELANTOR_VST3_MODULE_PATH };
    Steinberg::IPtr<Steinberg::IPluginFactory> factory = Steinberg::owned (module.getFactory());
    std::unique_ptr<VelantorTest::ComponentInstance> instance;
    Bytes defaultStream;
    Bytes offAndBypassedStream;

    Fixture()
    {
        if (! module.isLoaded() || factory == nullptr)
            fail (module.error().c_str());

        instance = std::make_unique<VelantorTest::ComponentInstance> (*factory);
        if (! instance->isValid())
            fail ("no component");

        defaultStream = instance->saveState();
        offAndBypassedStream = withReplaced (withReplaced (defaultStream, "value=\"1.0\"", "value=\"0.0\""),
                                             std::string ("Bypass\0\x01\x01\x03", 10),
                                             std::string ("Bypass\0\x01\x01\x02", 10));

        if (instance->restoreState (offAndBypassedStream) != Steinberg::kResultTrue || instance->saveState() != offAndBypassedStream)
            fail ("the off and bypassed stream does not restore to itself");
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

bool endsWith (const Bytes& bytes, const char* text, std::size_t size)
{
    return bytes.size() >= size && std::memcmp (bytes.data() + bytes.size() - size, text, size) == 0;
}

/** Whether the stream ends in the identifier after a section size that does not fit the stream. */
bool claimsTooLargeASection (const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t trailer = 8 + identifierSize;
    if (size < trailer || std::memcmp (data + size - identifierSize, identifier, identifierSize) != 0)
        return false;

    std::uint64_t sectionSize = 0;
    for (int i = 0; i < 8; ++i)
        sectionSize |= static_cast<std::uint64_t> (data[size - trailer + static_cast<std::size_t> (i)]) << (8 * i);

    // 8 zero bytes, the section and the trailer.
    return size < trailer + 8 || sectionSize > size - trailer - 8;
}

/** The text of an attribute inside one tag ("<name a="..." b="..."/>"), or nothing. */
bool attributeOf (const std::string& tag, const std::string& name, std::string& value)
{
    const auto start = tag.find (" " + name + "=\"");
    if (start == std::string::npos)
        return false;

    const auto valueStart = start + name.size() + 3;
    const auto valueEnd = tag.find ('"', valueStart);
    value = tag.substr (valueStart, valueEnd - valueStart);
    return true;
}

/** Whether the saved blob's "enabled" value is a finite number: the "value" of the first element
    directly inside the root whose "id" is "enabled", which is where the parameter state keeps the
    parameter and where every restore writes the parameter's value. The framework's writer escapes
    every '<' and '>' in values, so the blob's text splits into tags at those characters. */
bool savesFiniteEnabledValue (const Bytes& saved)
{
    const std::string text (saved.begin(), std::find (saved.begin() + 8, saved.end(), std::uint8_t { 0 }));
    int depth = 0;

    for (auto open = text.find ('<'); open != std::string::npos; open = text.find ('<', open + 1))
    {
        const auto close = text.find ('>', open);
        const auto tag = text.substr (open, close - open);

        if (tag.size() < 2 || tag[1] == '?')
            continue;

        if (tag[1] == '/')
        {
            --depth;
            continue;
        }

        std::string id, value;
        if (depth == 1 && attributeOf (tag, "id", id) && id == "enabled")
            return attributeOf (tag, "value", value) && std::isfinite (std::strtod (value.c_str(), nullptr));

        if (tag.back() != '/')
            ++depth;
    }

    return true;
}

/** Restores the input over a starting stream; fails when a refused input changed the state.
    Returns whether the plug-in took it. */
bool restoreOver (const Bytes& start, const std::uint8_t* data, std::size_t size)
{
    auto& state = fixture();
    state.instance->restoreState (start);
    const auto taken = state.instance->restoreState (data, size) == Steinberg::kResultTrue;

    if (! taken && state.instance->saveState() != start)
        fail ("a state that was refused changed the state");

    return taken;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& state = fixture();
    const auto takenOverOther = restoreOver (state.offAndBypassedStream, data, size);
    const auto taken = restoreOver (state.defaultStream, data, size);

    if (taken != takenOverOther)
        fail ("whether a state is taken depends on the state before it");

    if (taken && claimsTooLargeASection (data, size))
        fail ("a stream whose private section does not fit was taken");

    const auto saved = state.instance->saveState();
    if (saved.size() < 4 + identifierSize || std::memcmp (saved.data(), "VC2!", 4) != 0
        || ! endsWith (saved, identifier, identifierSize))
        fail ("the saved stream is not the blob followed by the private section");

    if (! savesFiniteEnabledValue (saved))
        fail ("a state that was taken left \"enabled\" without a finite value");

    if (state.instance->restoreState (saved) != Steinberg::kResultTrue || state.instance->saveState() != saved)
        fail ("the saved stream does not restore to itself");

    return 0;
}
