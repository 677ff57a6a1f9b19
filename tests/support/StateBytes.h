#pragma once

// The plug-in's state bytes, built and read as JUCE lays them out: the processor's state blob (an
// XML text in JUCE's binary framing), and the private section that JUCE's VST3 client appends to
// it to make the component state a host stores. Without JUCE, so that the in-process tests and
// the module-level tests build their crafted states alike.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace support
{

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t xmlBlobMagic = 0x21324356;
constexpr const char* privateDataIdentifier = "JUCEPrivateData";

inline std::uint32_t readLittleEndian32 (const void* at) noexcept
{
    const auto* b = static_cast<const std::uint8_t*> (at);
    return (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
}

inline std::int64_t readLittleEndian64 (const void* at) noexcept
{
    const auto* b = static_cast<const std::uint8_t*> (at);
    std::uint64_t v = 0;

    for (size_t i = 0; i < 8; ++i)
        v |= (std::uint64_t) b[i] << (8 * i);

    return (std::int64_t) v;
}

inline void appendLittleEndian (Bytes& bytes, std::uint64_t value, size_t numBytes)
{
    for (size_t i = 0; i < numBytes; ++i)
        bytes.push_back ((std::uint8_t) (value >> (8 * i)));
}

/** A state blob around a text (any bytes): magic, stated length, the text, a terminating zero.
    The stated length is the text's own unless given. */
inline Bytes xmlBlob (const std::string& text, std::optional<std::uint32_t> statedLength = {})
{
    Bytes bytes;
    appendLittleEndian (bytes, xmlBlobMagic, 4);
    appendLittleEndian (bytes, statedLength.value_or ((std::uint32_t) text.size()), 4);
    bytes.insert (bytes.end(), text.begin(), text.end());
    bytes.push_back (0);
    return bytes;
}

/** A tree of type JUCEPrivateData with one property, Bypass, followed by the given bytes: what
    the reader takes for the property's value (its size, then its type and data) and the tree's
    child count, each count a byte count and that many bytes. */
inline Bytes privateTreeEndingWith (std::initializer_list<std::uint8_t> rest)
{
    const std::string names ("JUCEPrivateData\0Bypass\0", 23);
    Bytes tree (names.begin(), names.begin() + 16);
    tree.insert (tree.end(), { 1, 1 }); // one property
    tree.insert (tree.end(), names.begin() + 16, names.end());
    tree.insert (tree.end(), rest);
    return tree;
}

/** The private tree that JUCE's VST3 client writes: Bypass is a boolean (a value of one byte,
    its type: 2 for true, 3 for false), and there are no children. */
inline Bytes privateTree (bool bypassed)
{
    return privateTreeEndingWith ({ 1, 1, (std::uint8_t) (bypassed ? 2 : 3), 0 });
}

/** A private tree whose Bypass value is a 32-bit int with a stated size of 1: JUCE's reader
    takes its type byte and four bytes, then finds a child count of 2^31 - 1, far beyond the bytes
    that are left. */
inline Bytes treeWithHiddenChildCount()
{
    return privateTreeEndingWith ({ 1, 1, 1, 1, 0, 0, 0, 4, 0xff, 0xff, 0xff, 0x7f });
}

/** A component state: a state blob, then the private section around a tree (a zero marker, the
    tree, its length, the identifier). */
inline Bytes withPrivateTree (Bytes state, const Bytes& tree)
{
    appendLittleEndian (state, 0, 8);
    state.insert (state.end(), tree.begin(), tree.end());
    appendLittleEndian (state, tree.size(), 8);
    state.insert (state.end(), privateDataIdentifier, privateDataIdentifier + std::strlen (privateDataIdentifier));
    return state;
}

/** A component state whose private section states another length. */
inline Bytes withPrivateLength (Bytes state, std::int64_t length)
{
    const auto at = state.size() - std::strlen (privateDataIdentifier) - 8;

    for (size_t i = 0; i < 8; ++i)
        state[at + i] = (std::uint8_t) ((std::uint64_t) length >> (8 * i));

    return state;
}

} // namespace support
