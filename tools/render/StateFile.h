#pragma once

/*  --state FILE: the component state to load, read from a state file (the bytes that a DAW stores,
    as --save-state writes them) or from a VST3 preset file (.vstpreset, its component state), and
    refused, before anything is rendered, where docs/tools.md ("State") says; whether the plug-in
    would ignore it is judged with the plug-in's own checks (StateText.h). Included by the
    renderer's one source unit; everything here has internal linkage. */

#include "Failure.h"
#include "plugin/StateText.h"

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

namespace StateBounds
{
    constexpr juce::int64 largestState = 100 * 1024 * 1024; // JUCE's VST3 client reads less
}

/** The bytes of a state file, or a refusal: a regular file (or a link to one) of a state's size. */
inline juce::MemoryBlock readStateFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto descriptor = open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const auto refuse = [&] (const juce::String& why)
    {
        if (descriptor >= 0)
            close (descriptor);

        throw Failure { "cannot use the state file " + path + ": " + why };
    };

    struct stat info
    {
    };

    if (descriptor < 0 || fstat (descriptor, &info) != 0)
        refuse (std::strerror (errno));

    if (! S_ISREG (info.st_mode))
        refuse (S_ISDIR (info.st_mode) ? "it is a folder" : "it is not a regular file (a device, a FIFO or a socket)");

    if (info.st_size >= StateBounds::largestState)
        refuse ("it has " + juce::String ((juce::int64) info.st_size) + " bytes, more than any state");

    juce::MemoryBlock bytes ((size_t) info.st_size + 1);
    size_t got = 0;

    for (;;)
    {
        const auto count = read (descriptor, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);

        if (count < 0 && errno == EINTR)
            continue;

        if (count < 0)
            refuse (std::strerror (errno));

        if (count == 0 || (got += (size_t) count) == bytes.getSize())
            break;
    }

    if (got != (size_t) info.st_size)
        refuse ("it changed while it was read");

    close (descriptor);
    bytes.setSize (got);
    return bytes;
}

//==============================================================================
/** A VST3 preset file's parts: the class ID it is for and its component state, or a refusal. */
struct VstPreset
{
    juce::String classId;
    juce::MemoryBlock componentState;
};

inline bool isVstPreset (const juce::MemoryBlock& bytes)
{
    return bytes.getSize() >= 4 && std::memcmp (bytes.getData(), "VST3", 4) == 0;
}

/*  The header: 'VST3', version (4 bytes), the class ID (32 ASCII hex digits), the chunk list's
    offset (8); the list: 'List', the entry count (4), and per entry its ID (4), offset and size (8
    each), all little-endian. The component state is the entry 'Comp'. */
inline VstPreset readVstPreset (const juce::MemoryBlock& bytes, const juce::String& path)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = (juce::int64) bytes.getSize();
    const auto refuse = [&path] (const juce::String& why)
    { throw Failure { "cannot use the VST3 preset " + path + ": " + why }; };

    if (size < 48)
        refuse ("it is cut short");

    const auto listAt = (juce::int64) juce::ByteOrder::littleEndianInt64 (data + 40);

    if (listAt < 48 || listAt > size - 8 || std::memcmp (data + listAt, "List", 4) != 0)
        refuse ("its chunk list is not where its header says");

    const auto entries = (juce::int64) juce::ByteOrder::littleEndianInt (data + listAt + 4);

    if (entries < 0 || entries > (size - listAt - 8) / 20)
        refuse ("its chunk list is cut short");

    for (juce::int64 i = 0; i < entries; ++i)
    {
        const auto* entry = data + listAt + 8 + 20 * i;
        const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);

        if (std::memcmp (entry, "Comp", 4) != 0)
            continue;

        if (offset < 0 || length < 0 || offset > size || length > size - offset)
            refuse ("its component state lies outside the file");

        return { juce::String (juce::CharPointer_ASCII (data + 8), 32), juce::MemoryBlock (data + offset, (size_t) length) };
    }

    refuse ("it holds no component state");
    return {};
}

//==============================================================================
/** The processor's part of a component state that JUCE's VST3 client writes: the bytes before the
    private section that the client appends, found as the client finds it. */
inline juce::MemoryBlock processorPartOf (const juce::MemoryBlock& state)
{
    constexpr const char identifier[] = "JUCEPrivateData";
    constexpr auto identifierSize = sizeof (identifier) - 1;
    const auto* data = static_cast<const char*> (state.getData());
    auto size = (juce::uint64) state.getSize();

    // The identifier, the section's length, the section and a zero marker before it.
    if (size >= identifierSize + 2 * sizeof (juce::uint64) && std::memcmp (data + size - identifierSize, identifier, identifierSize) == 0)
    {
        const auto sectionSize = (juce::uint64) juce::ByteOrder::littleEndianInt64 (data + size - identifierSize - sizeof (juce::uint64));

        if (sectionSize <= size - identifierSize - 2 * sizeof (juce::uint64))
            size -= sectionSize + identifierSize + 2 * sizeof (juce::uint64);
    }

    return juce::MemoryBlock (data, (size_t) size);
}

/** The root of the document in a processor state of JUCE's binary XML, or none when it is not. */
inline std::optional<juce::String> rootOf (const juce::MemoryBlock& processorState)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (processorState.getData(), (int) processorState.getSize()))
        return xml->getTagName();

    return {};
}

/** Why the plug-in would ignore a component state, or nothing when it would take it. The plug-in's
    own state tells what it takes: a plug-in whose own is not JUCE's binary XML is not judged. */
inline std::optional<juce::String> whyIgnored (const juce::MemoryBlock& state, const juce::MemoryBlock& ownState)
{
    const auto ownRoot = rootOf (processorPartOf (ownState));

    if (! ownRoot.has_value())
        return {};

    const auto part = processorPartOf (state);
    constexpr juce::uint32 binaryXml = 0x21324356; // JUCE's magic number for XML in a binary block

    if (part.getSize() < 8 || juce::ByteOrder::littleEndianInt (part.getData()) != binaryXml)
        return juce::String ("it is not JUCE's binary XML");

    if (! hasWellFormedText (part.getData(), (int) part.getSize()))
        return juce::String ("its text is damaged (not strict UTF-8 and well-formed XML)");

    const auto root = rootOf (part);

    if (! root.has_value())
        return juce::String ("its document does not parse");

    if (*root != *ownRoot)
        return "its root is <" + *root + ">, not <" + *ownRoot + ">";

    return {};
}

} // namespace
