#pragma once

/*
    Checks for the private section that JUCE's VST3 client appends to a component state (the
    bypass flag, as a ValueTree, framed by a zero marker, its length and an identifier).

    The client reads that section's length from the last bytes of the state and uses it unchecked:
    a length larger than the bytes received, or a negative one, makes it read outside them. And it
    hands the section to ValueTree::readFromData, which believes the counts in it, so that a crafted
    tree keeps it busy for minutes. The build compiles a copy of the client's source into which
    the edits of Vst3Edits.cmake insert this header and two calls: privateSectionFits in the
    condition under which the client reads the section (one that cannot fit counts as absent, so
    all the bytes belong to the processor's state), and readPrivateTree in place of the client's
    own read (a tree whose counts do not fit its bytes reads as empty, so bypass reads as off).

    Everything here has internal linkage: the client's unit and the tests of these checks each
    have their own copy.
*/

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>

namespace
{
namespace PrivateStateChecks
{
    /** Whether the private section announced at the end of a component state of size bytes, whose
        last identifierSize bytes are the identifier, lies inside the state together with its zero
        marker and its own length. */
    inline bool privateSectionFits (const void* state, juce::uint64 size, size_t identifierSize) noexcept
    {
        const auto framingSize = identifierSize + 2 * sizeof (juce::uint64);

        if (size < framingSize)
            return false;

        const auto* lengthBytes = static_cast<const char*> (state) + (size - identifierSize - sizeof (juce::uint64));
        const auto privateDataSize = (juce::uint64) juce::ByteOrder::littleEndianInt64 (lengthBytes);
        return privateDataSize <= size - framingSize;
    }

    /** Whether every count in a serialised ValueTree fits the bytes that follow it. The walk
        consumes exactly what ValueTree and var read, value type by value type, and refuses what it
        cannot follow the same way: empty names (the reader skips differently there) and arrays
        (whose element count the reader believes as well). */
    inline bool isBoundedTree (const juce::uint8* p, const juce::uint8* end) noexcept
    {
        const auto readCount = [&p, end] (juce::int64& result)
        {
            if (p == end)
                return false;

            const auto numBytes = (int) *p++; // negative counts have bit 7 set

            if (numBytes > 4 || end - p < numBytes)
                return false;

            result = 0;

            for (int i = 0; i < numBytes; ++i)
                result |= (juce::int64) *p++ << (8 * i);

            return result <= end - p;
        };

        const auto skipName = [&p, end]
        {
            const auto* zero = std::find (p, end, (juce::uint8) 0);
            const auto isNamed = zero != end && zero != p;
            p = zero == end ? end : zero + 1;
            return isNamed;
        };

        // What var::readFromStream reads after a value's size: its type byte, then a fixed size for
        // numbers, nothing for booleans, the rest of the size otherwise.
        const auto valueBytes = [] (juce::uint8 type, juce::int64 size) -> juce::int64
        {
            switch (type)
            {
                case 1:
                    return 1 + 4; // int
                case 4:           // double
                case 6:
                    return 1 + 8; // int64
                case 2:           // true
                case 3:
                    return 1; // false
                case 7:
                    return -1; // array: refused
                default:
                    return size; // string, binary, anything else
            }
        };

        for (juce::int64 pendingTrees = 1; pendingTrees > 0; --pendingTrees)
        {
            juce::int64 numProperties = 0, numChildren = 0;

            if (! skipName() || ! readCount (numProperties))
                return false;

            for (juce::int64 i = 0; i < numProperties; ++i)
            {
                juce::int64 valueSize = 0;

                if (! skipName() || ! readCount (valueSize))
                    return false;

                if (valueSize > 0)
                {
                    const auto consumed = valueBytes (*p, valueSize);

                    if (consumed < 0 || consumed > end - p)
                        return false;

                    p += consumed;
                }
            }

            if (! readCount (numChildren))
                return false;

            pendingTrees += numChildren;
        }

        return true;
    }

    /** The private section's tree, or an empty tree when its counts do not fit its bytes. */
    inline juce::ValueTree readPrivateTree (const void* data, int sizeInBytes)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);
        return isBoundedTree (bytes, bytes + sizeInBytes) ? juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes))
                                                          : juce::ValueTree();
    }
}
} // namespace
