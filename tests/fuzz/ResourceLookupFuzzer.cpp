// Looks up any name in the embedded resource table. The input's bytes up to the first zero are
// the name. The outcome must follow from the name's hash alone: a name whose hash belongs to an
// entry finds that entry (a whole PNG file), any other name finds nothing, and the size is
// written every time.

#include "FuzzTarget.h"

#include "BinaryData.h"
#include "ResourceTableIndex.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace
{
constexpr int untouchedSize = -12345;

struct Entry
{
    const char* data;
    int size;
};

/** The lookup's key, computed here independently: h * 31 + the byte as a signed value. */
std::uint32_t hashOf (const char* name)
{
    std::uint32_t hash = 0;
    for (; *name != 0; ++name)
        hash = hash * 31u + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*name)));
    return hash;
}

[[noreturn]] void fail (const std::string& name, const char* what)
{
    std::fprintf (stderr, "name of %zu bytes: %s\n", name.size(), what);
    std::abort();
}

const std::unordered_map<std::uint32_t, Entry>& entriesByHash()
{
    static const auto entries = []
    {
        int nullSize = untouchedSize;
        if (BinaryData::getNamedResource (nullptr, nullSize) != nullptr || nullSize != 0)
            fail ({}, "a null name found something");

        std::unordered_map<std::uint32_t, Entry> byHash;
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            int size = 0;
            const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
            if (data == nullptr || size <= 0)
                fail (BinaryData::namedResourceList[i], "a listed name finds nothing");
            byHash.emplace (hashOf (BinaryData::namedResourceList[i]), Entry { data, size });
        }
        return byHash;
    }();
    return entries;
}

bool holdsAWholePng (const char* data, int size)
{
    static constexpr std::array<unsigned char, 8> signature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    static constexpr std::array<unsigned char, 12> ending { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82 };
    return size >= 20
           && std::memcmp (data, signature.data(), signature.size()) == 0
           && std::memcmp (data + size - static_cast<int> (ending.size()), ending.data(), ending.size()) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& entries = entriesByHash();
    const std::string name (reinterpret_cast<const char*> (data), size);

    int found = untouchedSize;
    const char* bytes = BinaryData::getNamedResource (name.c_str(), found);

    if (found == untouchedSize)
        fail (name, "the size was not written");

    const auto entry = name.c_str()[0] == 0 ? entries.end() : entries.find (hashOf (name.c_str()));

    if (entry == entries.end())
    {
        if (bytes != nullptr || found != 0)
            fail (name, "a name without an entry's hash found something");
        return 0;
    }

    if (bytes != entry->second.data || found != entry->second.size)
        fail (name, "a name did not find the entry of its hash");

    if (! holdsAWholePng (bytes, found))
        fail (name, "an entry is not a whole PNG file");

    return 0;
}
