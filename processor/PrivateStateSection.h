#pragma once

#include <cstddef>
#include <cstdint>

/*  Checks on the private section that the framework's VST3 layer appends to the plug-in's blob in
    the host's state stream: 8 zero bytes, the section (the host-bypass state as a value tree in
    the framework's binary stream form), the section's size as a 64-bit value and the letters
    "JUCEPrivateData" at the very end.

    The framework's own reader trusts all of it: a size field larger than the stream makes it read
    before the start of the stream, and counts inside the tree make it allocate, loop or recurse
    as far as they say. The build compiles a copy of the framework's VST3 wrapper patched to ask
    these functions first (cmake/Vst3StateRestore.patch).

    Plain C++ without the framework, so that the checks can be tested and fuzzed on their own.
    No allocation, no state; any thread.
*/
namespace PrivateStateSection
{
/** Bytes after the section: its 64-bit size and the 15 identifier letters. */
constexpr std::size_t trailerSize = 8 + 15;

/** Nesting of trees and arrays beyond which a tree counts as unreadable: the framework writes one
    level, and its reader recurses once per level. */
constexpr int deepestNesting = 64;

/** Whether the stream ends in the section identifier ("JUCEPrivateData"). */
bool endsWithIdentifier (const void* stream, std::size_t streamSize);

/** Whether a stream of streamSize bytes that ends in the identifier has room for the 8 zero
    bytes, a section of sectionSize bytes and the trailer. */
bool sectionFits (std::uint64_t sectionSize, std::uint64_t streamSize);

/** Whether the framework's value-tree reader, given these bytes, would read only within them and
    nest no deeper than deepestNesting: every string ends before the end, every count and size is
    backed by bytes that follow. A tree that the framework writes always passes. */
bool isReadableTree (const void* tree, std::size_t treeSize);
} // namespace PrivateStateSection
