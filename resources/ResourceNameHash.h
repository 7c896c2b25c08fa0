#pragma once

#include <cstdint>

namespace BinaryData
{
    /** The key of the resource table: h = h * 31 + c over the name's bytes up to the terminating zero,
        starting from 0 and wrapping modulo 2^32, where c is the byte read as a signed 8-bit value
        (0xC3 adds -61). Shared by the lookup and the build step that fixes each entry's hash. */
    constexpr std::uint32_t hashResourceName (const char* resourceNameUTF8) noexcept
    {
        std::uint32_t hash = 0;

        for (auto* byte = resourceNameUTF8; *byte != 0; ++byte)
        {
            const auto unsignedValue = static_cast<std::int32_t> (static_cast<unsigned char> (*byte));
            const auto signedValue = unsignedValue > 127 ? unsignedValue - 256 : unsignedValue;
            hash = hash * 31u + static_cast<std::uint32_t> (signedValue);
        }

        return hash;
    }
}
