#pragma once

// The byte stream a host hands a plug-in for its state, in memory: what the component writes into
// it on save, and what it reads back from it on load. The VST3 SDK's interfaces only, nothing of
// JUCE, so that any of the project's hosts can use it.

#include "HostObject.h"

#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace host
{

/** A growable in-memory stream. A read gives the bytes there are from the position on, and none
    past the end; a write grows the stream as far as it needs. A seek before the start is refused;
    one past the end is allowed, as in a file: a read there gets nothing, a write there fills the
    gap with zeros. */
class MemoryStream final : public IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<uint8> initial) : bytes (std::move (initial)) {}

    tresult PLUGIN_API queryInterface (const TUID targetIid, void** obj) override { return answer<IBStream> (this, targetIid, obj); }
    GLAZEWHEEL_HOST_REFCOUNT

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto available = bytes.size() - std::min (position, bytes.size());
        const auto count = std::min ((size_t) std::max (numBytes, 0), available);

        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, count);
        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = (int32) count;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;

        if (bytes.size() < position + (size_t) numBytes)
            bytes.resize (position + (size_t) numBytes);

        if (numBytes > 0)
            std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);

        position += (size_t) numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? (int64) position : (int64) bytes.size());
        const auto target = base + pos;

        if (target < 0)
            return kInvalidArgument;

        position = (size_t) target;

        if (result != nullptr)
            *result = target;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64) position;

        return kResultOk;
    }

    std::vector<uint8> bytes;
    size_t position = 0;
};

} // namespace host
