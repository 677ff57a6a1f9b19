/*
 * Keeps the state bytes in one growing block with one position that reads, writes and seeks share.
 * A component saving its state appends through write, and one restoring it takes bytes through
 * read. Because the position is shared, whoever reads back what was just written must first seek
 * to the start.
 */
#pragma once

/*  The memory stream through which the hosted plug-in's VST3 component gives and takes its state.
    Included by the renderer's one source unit; everything here has internal linkage. */

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/ibstream.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>

namespace
{

/** A memory stream for the VST3 component's state. */
class StateStream final : public Steinberg::IBStream
{
public:
    explicit StateStream (juce::MemoryBlock initial = {}) : data (std::move (initial)) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID targetIid, void** obj) override
    {
        // Both ids get the same pointer, since IBStream derives from FUnknown alone.
        if (Steinberg::FUnknownPrivate::iidEqual (targetIid, Steinberg::IBStream::iid)
            || Steinberg::FUnknownPrivate::iidEqual (targetIid, Steinberg::FUnknown::iid))
        {
            *obj = this;
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // The count is constant, so release never deletes the stream: its creator owns it and must
    // keep it alive while the component uses it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        // With 10 bytes held and the position at 8, a request for 4 yields 2. A short read still
        // returns kResultOk, so callers learn of it only through numBytesRead.
        const auto count = (size_t) juce::jlimit ((Steinberg::int64) 0, (Steinberg::int64) data.getSize() - position, (Steinberg::int64) numBytes);
        if (count > 0)
            std::memcpy (buffer, data.begin() + position, count);

        position += (Steinberg::int64) count;

        if (numBytesRead != nullptr)
            *numBytesRead = (Steinberg::int32) count;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;

        // Grows but never shrinks: with 10 bytes held, writing 4 at position 8 makes 12, while
        // writing 4 at position 0 overwrites in place.
        if ((Steinberg::int64) data.getSize() < position + numBytes)
            data.setSize ((size_t) (position + numBytes));

        if (numBytes > 0)
            std::memcpy (data.begin() + position, buffer, (size_t) numBytes);

        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        // Any mode other than set or current counts from the end, so -4 on 10 bytes gives 6.
        const auto base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? position : (Steinberg::int64) data.getSize());

        // Refused before the position is touched, so a failed seek leaves it unchanged.
        if (base + pos < 0)
            return Steinberg::kInvalidArgument;

        position = base + pos;

        if (result != nullptr)
            *result = position;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;

        return Steinberg::kResultOk;
    }

    juce::MemoryBlock data;
    Steinberg::int64 position = 0;
};

} // namespace
