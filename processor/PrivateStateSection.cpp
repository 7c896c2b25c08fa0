#include "PrivateStateSection.h"

#include <cstring>
#include <string_view>

namespace PrivateStateSection
{
namespace
{
constexpr std::string_view identifier { "JUCEPrivateData" };
static_assert (trailerSize == sizeof (std::uint64_t) + identifier.size());

/** The framework's type markers for a value in its binary stream form. */
enum ValueMarker : std::uint8_t
{
    intMarker = 1,
    trueMarker = 2,
    falseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    arrayMarker = 7,
    binaryMarker = 8
};

/** Walks the bytes the way the framework's value-tree reader does, but fails where that reader
    would read past the end (where it quietly gets zeros and carries on). */
class TreeWalker
{
public:
    TreeWalker (const void* data, std::size_t size)
        : bytes (static_cast<const std::uint8_t*> (data)), remaining (data == nullptr ? 0 : size)
    {
    }

    /** One tree; sets endsParent when its type is empty, which makes the reader stop reading the
        parent's children. */
    bool readTree (int nesting, bool& endsParent)
    {
        if (nesting > deepestNesting)
            return false;

        bool typeIsEmpty = false;
        if (! skipString (typeIsEmpty))
            return false;

        endsParent = typeIsEmpty;
        if (typeIsEmpty)
            return true;

        std::int64_t propertyCount = 0;
        if (! readCount (propertyCount))
            return false;

        // The reader gives up on the rest of a tree with a negative property count.
        if (propertyCount < 0)
            return true;

        for (std::int64_t i = 0; i < propertyCount; ++i)
        {
            bool nameIsEmpty = false;
            if (! skipString (nameIsEmpty))
                return false;

            // The reader skips the value of a property without a name.
            if (! nameIsEmpty && ! readValue (nesting))
                return false;
        }

        std::int64_t childCount = 0;
        if (! readCount (childCount))
            return false;

        // The reader reserves room for every child it is told of before it reads any; each
        // needs at least one byte, so a larger count is forged.
        if (childCount > static_cast<std::int64_t> (remaining))
            return false;

        for (std::int64_t i = 0; i < childCount; ++i)
        {
            bool childEndsTree = false;
            if (! readTree (nesting + 1, childEndsTree))
                return false;
            if (childEndsTree)
                break;
        }

        return true;
    }

private:
    bool readValue (int nesting)
    {
        std::int64_t size = 0;
        if (! readCount (size))
            return false;

        if (size <= 0)
            return true;

        std::uint8_t marker = 0;
        if (! readByte (marker))
            return false;

        switch (marker)
        {
            case intMarker:     return skip (4);
            case trueMarker:
            case falseMarker:   return true;
            case doubleMarker:
            case int64Marker:   return skip (8);
            case arrayMarker:   return readArray (nesting + 1);
            // Text, binary data and unknown kinds take their stated size less the marker; binary
            // data is allocated at that size before it is read.
            case stringMarker:
            case binaryMarker:
            default:            return skip (static_cast<std::uint64_t> (size - 1));
        }
    }

    bool readArray (int nesting)
    {
        if (nesting > deepestNesting)
            return false;

        std::int64_t count = 0;
        if (! readCount (count))
            return false;

        for (std::int64_t i = 0; i < count; ++i)
            if (! readValue (nesting))
                return false;

        return true;
    }

    /** The framework's compressed integer: a byte holding the number of value bytes (at most 4)
        plus 0x80 for a negative value, then the magnitude, least significant byte first. */
    bool readCount (std::int64_t& value)
    {
        std::uint8_t sizeByte = 0;
        if (! readByte (sizeByte))
            return false;

        const int valueBytes = sizeByte & 0x7F;
        if (valueBytes > 4 || static_cast<std::size_t> (valueBytes) > remaining)
            return false;

        std::uint32_t magnitude = 0;
        for (int i = 0; i < valueBytes; ++i)
            magnitude |= static_cast<std::uint32_t> (bytes[i]) << (8 * i);

        advance (static_cast<std::size_t> (valueBytes));
        // The reader takes the four bytes as a signed 32-bit number before it applies the sign.
        const auto number = static_cast<std::int64_t> (static_cast<std::int32_t> (magnitude));
        value = (sizeByte & 0x80) != 0 ? -number : number;
        return true;
    }

    bool skipString (bool& isEmpty)
    {
        if (remaining == 0)
            return false;

        const void* terminator = std::memchr (bytes, 0, remaining);
        if (terminator == nullptr)
            return false;

        const auto length = static_cast<std::size_t> (static_cast<const std::uint8_t*> (terminator) - bytes);
        isEmpty = length == 0;
        advance (length + 1);
        return true;
    }

    bool readByte (std::uint8_t& value)
    {
        if (remaining == 0)
            return false;

        value = *bytes;
        advance (1);
        return true;
    }

    bool skip (std::uint64_t count)
    {
        if (count > remaining)
            return false;

        advance (static_cast<std::size_t> (count));
        return true;
    }

    void advance (std::size_t count)
    {
        bytes += count;
        remaining -= count;
    }

    const std::uint8_t* bytes;
    std::size_t remaining;
};
} // namespace

bool endsWithIdentifier (const void* stream, std::size_t streamSize)
{
    if (stream == nullptr || streamSize < identifier.size())
        return false;

    const auto* end = static_cast<const char*> (stream) + streamSize;
    return std::memcmp (end - identifier.size(), identifier.data(), identifier.size()) == 0;
}

bool sectionFits (std::uint64_t sectionSize, std::uint64_t streamSize)
{
    constexpr std::uint64_t framing = sizeof (std::uint64_t) + trailerSize;
    return streamSize >= framing && sectionSize <= streamSize - framing;
}

bool isReadableTree (const void* tree, std::size_t treeSize)
{
    TreeWalker walker (tree, treeSize);
    bool typeIsEmpty = false;
    return walker.readTree (1, typeIsEmpty);
}
} // namespace PrivateStateSection
