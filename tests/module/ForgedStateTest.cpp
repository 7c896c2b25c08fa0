// Restores forged and damaged host streams into the built module's audio component. A project
// file can hold any bytes; whatever they are, restoring them must not crash the host, and a
// stream whose framing is broken must leave the state exactly as it was and be reported as
// refused.

#include "ComponentInstance.h"
#include "MemoryStream.h"
#include "BuiltModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf (const std::string& text) { return { text.begin(), text.end() }; }

Bytes& operator+= (Bytes& bytes, const Bytes& more)
{
    bytes.insert (bytes.end(), more.begin(), more.end());
    return bytes;
}

Bytes littleEndian64 (std::uint64_t value)
{
    Bytes bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
    return bytes;
}

/** The plug-in's blob with "enabled" off. */
Bytes offBlob()
{
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters><PARAM id="enabled" value="0.0"/></Parameters>)";
    auto bytes = bytesOf (std::string ("VC2!\x61\0\0\0", 8) + text);
    bytes.push_back (0);
    return bytes;
}

/** The framework's private tree with the host's bypass on. */
Bytes bypassOnTree()
{
    return bytesOf (std::string ("JUCEPrivateData\0\x01\x01" "Bypass\0\x01\x01\x02\0", 29));
}

/** The off blob and a private section holding the tree, its size field saying sizeField. */
Bytes hostStream (const Bytes& tree, std::uint64_t sizeField)
{
    auto bytes = offBlob();
    bytes += littleEndian64 (0);
    bytes += tree;
    bytes += littleEndian64 (sizeField);
    bytes += bytesOf ("JUCEPrivateData");
    return bytes;
}

/** A tree whose child count says more children than any stream could hold. */
Bytes treeClaimingBillionsOfChildren()
{
    return bytesOf (std::string ("JUCEPrivateData\0\0\x04\xff\xff\xff\x7f", 22));
}

/** The bypass tree without its last three bytes: the value's kind, the value and the child count. */
Bytes treeCutShort()
{
    auto tree = bypassOnTree();
    tree.resize (tree.size() - 3);
    return tree;
}

/** Trees nested deeper than any stack allows the framework's reader to follow. */
Bytes deeplyNestedTree()
{
    Bytes bytes;
    for (int level = 0; level < 200000; ++level)
        bytes += bytesOf (std::string ("T\0\0\x01\x01", 5));
    bytes.push_back (0);
    return bytes;
}

using ForgedState = VelantorTest::BuiltModuleFactoryTest<>;

struct ForgedCase
{
    const char* name;
    Bytes stream;
};

void PrintTo (const ForgedCase& forgedCase, std::ostream* os) { *os << forgedCase.name; }

class ForgedSectionSize : public ForgedState, public ::testing::WithParamInterface<ForgedCase> {};

TEST_P (ForgedSectionSize, IsRefusedAndChangesNothing)
{
    VelantorTest::ComponentInstance instance (*factory);
    ASSERT_TRUE (instance.isValid());
    const auto before = instance.saveState();
    ASSERT_FALSE (before.empty());

    EXPECT_EQ (instance.restoreState (GetParam().stream), kResultFalse);
    EXPECT_EQ (instance.saveState(), before) << GetParam().name;
}

constexpr auto largestSize = std::numeric_limits<std::uint64_t>::max();
const auto frameworkStreamSize = static_cast<std::uint64_t> (hostStream (bypassOnTree(), 29).size());

INSTANTIATE_TEST_SUITE_P (
    Table, ForgedSectionSize,
    ::testing::Values (ForgedCase { "oneByteMoreThanTheStreamHolds", hostStream (bypassOnTree(), frameworkStreamSize - 30) },
                       ForgedCase { "largerThanTheStream", hostStream (bypassOnTree(), 100000) },
                       ForgedCase { "largestSize", hostStream (bypassOnTree(), largestSize) },
                       ForgedCase { "topBitSet", hostStream (bypassOnTree(), std::uint64_t { 1 } << 63) },
                       ForgedCase { "wrapsToAPositiveLength", hostStream (bypassOnTree(), largestSize - 0x7FFFFFFF) },
                       ForgedCase { "identifierAndSizeOnly", bytesOf (std::string (8, '\xff') + "JUCEPrivateData") }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (ForgedState, SoundStreamRestoresBlobAndBypass)
{
    VelantorTest::ComponentInstance instance (*factory);
    ASSERT_TRUE (instance.isValid());
    const auto stream = hostStream (bypassOnTree(), 29);
    EXPECT_EQ (instance.restoreState (stream), kResultTrue);
    EXPECT_EQ (instance.saveState(), stream);
}

class UnreadablePrivateTree : public ForgedState, public ::testing::WithParamInterface<ForgedCase> {};

TEST_P (UnreadablePrivateTree, RestoresTheBlobAndKeepsTheBypassState)
{
    VelantorTest::ComponentInstance instance (*factory);
    ASSERT_TRUE (instance.isValid());
    const auto& tree = GetParam().stream;
    EXPECT_EQ (instance.restoreState (hostStream (tree, tree.size())), kResultTrue);

    // "enabled" comes from the blob, the bypass state (still off) from before.
    EXPECT_EQ (instance.saveState(), hostStream (bytesOf (std::string ("JUCEPrivateData\0\x01\x01" "Bypass\0\x01\x01\x03\0", 29)), 29))
        << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (
    Table, UnreadablePrivateTree,
    ::testing::Values (ForgedCase { "billionsOfChildren", treeClaimingBillionsOfChildren() },
                       ForgedCase { "nestedTooDeep", deeplyNestedTree() },
                       ForgedCase { "cutShort", treeCutShort() }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

/** A host stream that hands over at most a few bytes per read, as a VST3 stream may. */
class TrickleStream : public VelantorTest::MemoryStream
{
public:
    using MemoryStream::MemoryStream;

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        return MemoryStream::read (buffer, std::min (numBytes, int32 { 7 }), numBytesRead);
    }
};

TEST_F (ForgedState, StreamReadInSmallPiecesIsRestoredWhole)
{
    VelantorTest::ComponentInstance instance (*factory);
    ASSERT_TRUE (instance.isValid());
    const auto stream = hostStream (bypassOnTree(), 29);
    TrickleStream trickle { stream };
    EXPECT_EQ (instance.component()->setState (&trickle), kResultTrue);
    EXPECT_EQ (instance.saveState(), stream);
}

TEST_F (ForgedState, StreamEndingInsideACharacterIsReadWithinItself)
{
    VelantorTest::ComponentInstance instance (*factory);
    ASSERT_TRUE (instance.isValid());
    const auto before = instance.saveState();

    // Not the identifier, so the whole stream is the blob; its last byte starts a multi-byte
    // character, which must not lead a reader past the stream.
    auto stream = offBlob();
    stream += bytesOf ("JUCEPrivateDat\xC3");
    EXPECT_EQ (instance.restoreState (stream), kResultTrue);
    EXPECT_NE (instance.saveState(), before);
}
} // namespace
