/*
 * Checks three static helpers of PrivateStateSection against byte streams. isReadableTree must
 * accept a range only when a complete tree in the framework's stream form lies within it. It must
 * never read past the end and must refuse nesting deeper than deepestNesting. sectionFits decides
 * whether a section of a given size fits in a stream of a given size with room left after it.
 * endsWithIdentifier compares the identifier byte for byte with the end of a stream. Inputs are
 * either real ValueTrees written by the framework or hand-made byte strings that probe each limit.
 */
#include <gtest/gtest.h>

#include "PrivateStateSection.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Copies the characters as bytes. Callers pass strings built with an explicit length so that
// embedded zero bytes are kept, where a plain literal would stop at the first zero.
Bytes bytesOf (const std::string& text) { return { text.begin(), text.end() }; }

/** The private tree exactly as the framework's VST3 layer writes it, bypass off. */
const Bytes frameworkTree = bytesOf (std::string ("JUCEPrivateData\0\x01\x01" "Bypass\0\x01\x01\x03\0", 29));

// Serialises the tree with the framework's own writer and copies the result, so the reader is
// tested against real output.
Bytes written (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    const auto* data = static_cast<const std::uint8_t*> (stream.getData());
    return { data, data + stream.getDataSize() };
}

/** A tree using every kind of value the framework's stream form has, nested two levels deep. */
juce::ValueTree everyKindOfValue()
{
    juce::ValueTree root ("Root");
    root.setProperty ("int", 7, nullptr);
    root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("true", true, nullptr);
    root.setProperty ("false", false, nullptr);
    root.setProperty ("double", 0.25, nullptr);
    root.setProperty ("text", juce::String::fromUTF8 ("t\xc3\xa9xt"), nullptr);
    root.setProperty ("binary", juce::var (juce::MemoryBlock ("\0\1\2", 3)), nullptr);
    juce::Array<juce::var> inner { 1, "two" };
    root.setProperty ("array", juce::Array<juce::var> { juce::var (inner), 3.0 }, nullptr);

    juce::ValueTree child ("Child");
    child.setProperty ("x", 1, nullptr);
    child.appendChild (juce::ValueTree ("Grandchild"), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("Second"), nullptr);
    return root;
}

// Emits levels tree heads in a row; each one but the innermost is followed by the bytes 1, 1 and
// the innermost by a single 0, giving a chain whose depth the table compares with deepestNesting.
Bytes nestedTrees (int levels)
{
    Bytes bytes;
    for (int level = 0; level < levels; ++level)
    {
        const auto head = bytesOf (std::string ("T\0\0", 3));
        bytes.insert (bytes.end(), head.begin(), head.end());
        if (level + 1 < levels)
        {
            bytes.push_back (1);
            bytes.push_back (1);
        }
        else
        {
            bytes.push_back (0);
        }
    }
    return bytes;
}

Bytes nestedArrays (int levels)
{
    // A fixed head, then the same five bytes once per level, probing how deeply arrays may nest
    // inside a tree.
    auto bytes = bytesOf (std::string ("T\0\x01\x01" "a\0", 6));
    for (int level = 0; level < levels; ++level)
    {
        const Bytes array { 1, 2, 7, 1, 1 };
        bytes.insert (bytes.end(), array.begin(), array.end());
    }
    // The innermost element (an empty value) and the tree's child count.
    bytes.push_back (0);
    bytes.push_back (0);
    return bytes;
}

TEST (PrivateStateSection, TreesTheFrameworkWritesAreReadableAndNoShorterPrefixIs)
{
    // Both the hand-written framework tree and a serialised tree holding every kind of value must
    // pass.
    for (const auto& bytes : { frameworkTree, written (everyKindOfValue()) })
    {
        EXPECT_TRUE (PrivateStateSection::isReadableTree (bytes.data(), bytes.size()));

        // Every strict prefix, the empty one included, must be refused, so no truncation point can
        // pass as a complete tree.
        for (std::size_t length = 0; length < bytes.size(); ++length)
        {
            const Bytes prefix (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (length));
            EXPECT_FALSE (PrivateStateSection::isReadableTree (prefix.data(), prefix.size())) << "prefix of " << length;
        }
    }
}

struct TreeCase
{
    const char* name;
    Bytes bytes;
    bool readable;
};

void PrintTo (const TreeCase& treeCase, std::ostream* os) { *os << treeCase.name; }

class PrivateTrees : public testing::TestWithParam<TreeCase> {};

TEST_P (PrivateTrees, ReadableOnlyWithinTheirBytes)
{
    const auto& [name, bytes, readable] = GetParam();
    EXPECT_EQ (PrivateStateSection::isReadableTree (bytes.data(), bytes.size()), readable) << name;
}

// A count or length that claims more bytes than remain must be refused. A negative property count,
// an empty child type and an unknown value kind end or skip the read and still pass, and bytes
// after a complete tree are ignored. Arrays count against the same depth limit as the tree holding
// them: deepestNesting - 1 array levels pass, deepestNesting do not.
INSTANTIATE_TEST_SUITE_P (
    Table, PrivateTrees,
    testing::Values (
        TreeCase { "bypassOn", bytesOf (std::string ("JUCEPrivateData\0\x01\x01" "Bypass\0\x01\x01\x02\0", 29)), true },
        TreeCase { "trailingBytesIgnored", bytesOf (std::string ("T\0\0\0junk", 8)), true },
        TreeCase { "emptyTypeReadsAsNoTree", Bytes { 0 }, true },
        TreeCase { "nothing", Bytes {}, false },
        TreeCase { "typeWithoutEnd", bytesOf ("JUCEPrivateData"), false },
        TreeCase { "negativePropertyCountStopsTheReader", bytesOf (std::string ("T\0\x81\x01", 4)), true },
        TreeCase { "propertyCountBeyondTheBytes", bytesOf (std::string ("T\0\x04\xff\xff\xff\x7f", 7)), false },
        TreeCase { "childCountBeyondTheBytes", bytesOf (std::string ("T\0\0\x04\xff\xff\xff\x7f", 8)), false },
        TreeCase { "childCountOfTheBytesLeft", bytesOf (std::string ("T\0\0\x01\x02\0\0", 7)), true },
        TreeCase { "emptyChildTypeEndsTheChildren", bytesOf (std::string ("T\0\0\x01\x01\0", 6)), true },
        TreeCase { "countWithFiveValueBytes", bytesOf (std::string ("T\0\x05\x01\0\0\0\0", 8)), false },
        TreeCase { "binaryLongerThanTheBytes", bytesOf (std::string ("T\0\x01\x01" "b\0\x01\x10\x08xyz\0", 13)), false },
        TreeCase { "textLongerThanTheBytes", bytesOf (std::string ("T\0\x01\x01" "s\0\x01\x50\x05xyz\0", 13)), false },
        TreeCase { "intCutShort", bytesOf (std::string ("T\0\x01\x01" "i\0\x01\x05\x01\x01\x02", 11)), false },
        TreeCase { "unknownKindSkipsItsSize", bytesOf (std::string ("T\0\x01\x01" "u\0\x01\x03\x63xy\0", 12)), true },
        TreeCase { "unnamedPropertyHasNoValue", bytesOf (std::string ("T\0\x01\x01\0\0", 6)), true },
        TreeCase { "arrayCountBeyondTheBytes", bytesOf (std::string ("T\0\x01\x01" "a\0\x01\x02\x07\x04\xff\xff\xff\x7f\0", 15)), false },
        TreeCase { "treesAtTheDeepestNesting", nestedTrees (PrivateStateSection::deepestNesting), true },
        TreeCase { "treesOneLevelDeeper", nestedTrees (PrivateStateSection::deepestNesting + 1), false },
        TreeCase { "arraysAtTheDeepestNesting", nestedArrays (PrivateStateSection::deepestNesting - 1), true },
        TreeCase { "arraysOneLevelDeeper", nestedArrays (PrivateStateSection::deepestNesting), false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

struct FitCase
{
    const char* name;
    std::uint64_t sectionSize;
    std::uint64_t streamSize;
    bool fits;
};

void PrintTo (const FitCase& fitCase, std::ostream* os) { *os << fitCase.name; }

class SectionFits : public testing::TestWithParam<FitCase> {};

TEST_P (SectionFits, LeavesRoomForTheZerosAndTheTrailer)
{
    const auto& [name, sectionSize, streamSize, fits] = GetParam();
    EXPECT_EQ (PrivateStateSection::sectionFits (sectionSize, streamSize), fits) << name;
}

// Near this value, section size + 31 wraps around in 64 bits; largestSize - 30 wraps to exactly 0.
// The table requires both rows to be refused.
constexpr auto largestSize = std::numeric_limits<std::uint64_t>::max();

// The rows show that a section fits when its size + 31 is at most the stream size: 135 in 166
// fits, 136 does not, and an empty section needs 31. 29 is the size of frameworkTree and 15 the
// length of the identifier alone.
INSTANTIATE_TEST_SUITE_P (
    Table, SectionFits,
    testing::Values (FitCase { "frameworkStream", 29, 166, true },
                     FitCase { "sectionFillsTheStream", 135, 166, true },
                     FitCase { "oneByteTooMany", 136, 166, false },
                     FitCase { "emptySectionAndNothingElse", 0, 31, true },
                     FitCase { "noRoomForTheZeros", 0, 30, false },
                     FitCase { "identifierAlone", 0, 15, false },
                     FitCase { "largestSize", largestSize, 166, false },
                     FitCase { "sizeThatWrapsToTheBlob", largestSize - 30, 166, false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (PrivateStateSection, IdentifierIsComparedAsBytesWithinTheStream)
{
    // The identifier follows two extra bytes, so the check is tried at several start offsets.
    const auto stream = bytesOf ("xxJUCEPrivateData");
    EXPECT_TRUE (PrivateStateSection::endsWithIdentifier (stream.data(), stream.size()));
    EXPECT_TRUE (PrivateStateSection::endsWithIdentifier (stream.data() + 2, stream.size() - 2));
    // Dropping the last byte, or starting one byte into the identifier, leaves too little to
    // match. A null pointer with size 0 is refused.
    EXPECT_FALSE (PrivateStateSection::endsWithIdentifier (stream.data(), stream.size() - 1));
    EXPECT_FALSE (PrivateStateSection::endsWithIdentifier (stream.data() + 3, stream.size() - 3));
    EXPECT_FALSE (PrivateStateSection::endsWithIdentifier (nullptr, 0));

    // A stream ending in the lead byte of a multi-byte character, in memory of its exact size.
    const auto endsInLeadByte = bytesOf ("JUCEPrivateDat\xc3");
    // The check must refuse without reading beyond the size it is given.
    EXPECT_FALSE (PrivateStateSection::endsWithIdentifier (endsInLeadByte.data(), endsInLeadByte.size()));
}
} // namespace
