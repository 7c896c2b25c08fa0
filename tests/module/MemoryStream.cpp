/*
 * An in-memory IBStream over a byte vector with one cursor for reading and writing. Seek and
 * setStreamSize keep the cursor within 0 and the size, and write only ever grows the vector, so
 * the remaining length in read never goes below zero. Reads and writes move the cursor; seek and
 * setStreamSize place it.
 */
#include "MemoryStream.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace VelantorTest
{
MemoryStream::MemoryStream (std::vector<std::uint8_t> initialBytes)
    : content (std::move (initialBytes))
{
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID queriedIid, void** object)
{
    // Each interface is handed out through its own cast, because the two bases sit at different
    // addresses within the object.
    if (FUnknownPrivate::iidEqual (queriedIid, FUnknown::iid) || FUnknownPrivate::iidEqual (queriedIid, IBStream::iid))
        *object = static_cast<IBStream*> (this);
    else if (FUnknownPrivate::iidEqual (queriedIid, ISizeableStream::iid))
        *object = static_cast<ISizeableStream*> (this);
    else
    {
        *object = nullptr;
        return kNoInterface;
    }

    addRef();
    return kResultOk;
}

uint32 PLUGIN_API MemoryStream::addRef() { return ++references; }

// The count only goes down; nothing here deletes the stream, so whoever made it ends its life.
uint32 PLUGIN_API MemoryStream::release() { return --references; }

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;

    // Reads past the end are cut short, not refused: with 10 bytes and the cursor at 7, asking for
    // 7 gives 3, and a further read gives 0 with kResultOk.
    const auto count = std::min (static_cast<std::size_t> (numBytes), content.size() - cursor);
    // An empty vector may hold no storage at all, and memcpy must not see a null source.
    if (count > 0)
        std::memcpy (buffer, content.data() + cursor, count);
    cursor += count;

    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32> (count);

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;

    const auto count = static_cast<std::size_t> (numBytes);

    // Writing over the end grows the vector only as far as the last byte written; because the
    // cursor never passes the end, no gap is left to fill.
    if (cursor + count > content.size())
        content.resize (cursor + count);

    std::memcpy (content.data() + cursor, buffer, count);
    cursor += count;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 position, int32 mode, int64* result)
{
    int64 origin = 0;

    if (mode == kIBSeekCur)
        origin = static_cast<int64> (cursor);
    else if (mode == kIBSeekEnd)
        origin = static_cast<int64> (content.size());
    else if (mode != kIBSeekSet)
        return kInvalidArgument;

    // The target is measured from the chosen origin: with 10 bytes, kIBSeekEnd and -4 give 6,
    // while 11 or -1 is refused and the cursor stays put.
    const auto target = origin + position;

    if (target < 0 || target > static_cast<int64> (content.size()))
        return kInvalidArgument;

    cursor = static_cast<std::size_t> (target);

    if (result != nullptr)
        *result = target;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* position)
{
    if (position == nullptr)
        return kInvalidArgument;

    *position = static_cast<int64> (cursor);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::getStreamSize (int64& size)
{
    size = static_cast<int64> (content.size());
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::setStreamSize (int64 size)
{
    if (size < 0)
        return kInvalidArgument;

    content.resize (static_cast<std::size_t> (size));
    // A shrink below the cursor pulls it back to the new end, keeping the cursor within the bytes
    // that read assumes.
    cursor = std::min (cursor, content.size());
    return kResultOk;
}
} // namespace VelantorTest
