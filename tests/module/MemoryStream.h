#pragma once

#include "pluginterfaces/base/ibstream.h"

#include <cstdint>
#include <vector>

namespace VelantorTest
{
/** The host's side of a state transfer: a growable byte stream that lives on the caller's stack.
    It counts references so that a test can see the plug-in released every one it took, but it
    never deletes itself. */
class MemoryStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<std::uint8_t> initialBytes);
    virtual ~MemoryStream() = default;

    MemoryStream (const MemoryStream&) = delete;
    MemoryStream& operator= (const MemoryStream&) = delete;

    const std::vector<std::uint8_t>& bytes() const { return content; }
    Steinberg::uint32 referenceCount() const { return references; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 position, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* position) override;

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

private:
    std::vector<std::uint8_t> content;
    std::size_t cursor = 0;
    Steinberg::uint32 references = 1;
};
} // namespace VelantorTest
