// Restores any bytes as the host's state stream of the built module's audio component
// (IComponent::setState), loaded with the platform's library loader as a host loads it. Each
// input starts from the default state; afterwards the component must save a well-formed stream
// that restores to itself, and a stream that ends in a private section too large for it must have
// changed nothing.

#include "FuzzTarget.h"

#include "ComponentInstance.h"
#include "PluginModule.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

constexpr char identifier[] = "JUCEPrivateData";
constexpr std::size_t identifierSize = sizeof (identifier) - 1;

struct Fixture
{
    VelantorTest::PluginModule module { VELANTOR_VST3_MODULE_PATH };
    Steinberg::IPtr<Steinberg::IPluginFactory> factory = Steinberg::owned (module.getFactory());
    std::unique_ptr<VelantorTest::ComponentInstance> instance;
    Bytes defaultStream;

    Fixture()
    {
        if (! module.isLoaded() || factory == nullptr)
            fail (module.error().c_str());

        instance = std::make_unique<VelantorTest::ComponentInstance> (*factory);
        if (! instance->isValid())
            fail ("no component");

        defaultStream = instance->saveState();
    }

    [[noreturn]] static void fail (const char* what)
    {
        std::fprintf (stderr, "%s\n", what);
        std::abort();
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& state = fixture();
    state.instance->restoreState (state.defaultStream);
    state.instance->restoreState (data, size);

    const auto saved = state.instance->saveState();
    if (saved.size() < 4 + identifierSize || std::memcmp (saved.data(), "VC2!", 4) != 0
        || ! endsWith (saved, identifier, identifierSize))
        Fixture::fail ("the saved stream is not the blob followed by the private section");

    if (claimsTooLargeASection (data, size) && saved != state.defaultStream)
        Fixture::fail ("a stream whose private section does not fit changed the state");

    state.instance->restoreState (saved);
    if (state.instance->saveState() != saved)
        Fixture::fail ("the saved stream does not restore to itself");

    return 0;
}
