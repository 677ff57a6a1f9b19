// The checks compiled into the plug-in's copy of JUCE's VST3 client (ClientStateChecks.h), on
// crafted component states and private trees, without the module.

#include "juce-client-patch/ClientStateChecks.h"
#include "tests/support/StateBytes.h"

#include <gtest/gtest.h>

namespace
{

using support::Bytes;

bool fits (const Bytes& state)
{
    // The identifier's length is passed without its terminating zero, which matches the 15 bytes
    // counted in the framing.
    return PrivateStateChecks::privateSectionFits (state.data(), state.size(), std::strlen (support::privateDataIdentifier));
}

bool isBounded (const Bytes& tree)
{
    return PrivateStateChecks::isBoundedTree (tree.data(), tree.data() + tree.size());
}

juce::ValueTree read (const Bytes& tree)
{
    // Unlike isBounded, this goes through the guarded reader, which answers with an invalid tree
    // when it refuses the bytes.
    return PrivateStateChecks::readPrivateTree (tree.data(), (int) tree.size());
}

/** A tree with a value of every type that ValueTree writes, and children two levels deep. */
juce::ValueTree everyKindOfValue()
{
    // Starts with a zero byte, so a reader that treated the block as text would lose its content.
    const char binary[] { 0, 1, 2, 3, 4 };
    juce::ValueTree tree ("Root");
    // The int64 value, 2^40, does not fit in 32 bits, so narrowing it on the way would show up in
    // the comparison.
    tree.setProperty ("int", 7, nullptr)
        .setProperty ("int64", (juce::int64) 1 << 40, nullptr)
        .setProperty ("double", 0.25, nullptr)
        .setProperty ("true", true, nullptr)
        .setProperty ("false", false, nullptr)
        .setProperty ("text", "a string", nullptr)
        .setProperty ("empty", "", nullptr)
        .setProperty ("binary", juce::MemoryBlock (binary, sizeof (binary)), nullptr)
        .setProperty ("void", juce::var(), nullptr);

    juce::ValueTree child ("Child");
    child.setProperty ("n", 1, nullptr);
    child.appendChild (juce::ValueTree ("Grandchild"), nullptr);
    tree.appendChild (child, nullptr);
    tree.appendChild (juce::ValueTree ("Second"), nullptr);
    return tree;
}

Bytes bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto* data = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (data, data + out.getDataSize());
}

//==============================================================================
TEST (PrivateSection, FitsOnlyWhenItsStatedLengthLeavesRoomForItsFraming)
{
    // The framing around a private section is a zero marker and a length of 8 bytes each, and
    // the 15-byte identifier: 31 bytes, which with the section must fit inside the state.
    const auto state = support::withPrivateTree (support::xmlBlob ("<a/>"), support::privateTree (true));
    // Signed, because the stated length is a signed 64-bit field and the cases include a negative
    // one.
    const auto size = (std::int64_t) state.size();
    const auto framingOnly = support::withPrivateTree ({}, {});
    // The cases below are built on 31, so the test stops here if the helper's framing has a
    // different size.
    ASSERT_EQ (framingOnly.size(), 31u);

    struct Case
    {
        const char* what;
        Bytes state;
        bool fits;
    };

    // The limit is the state's size less the framing, not the section's true size: size - 31
    // passes although it also spans the XML blob in front, and size - 30 does not. INT64_MAX would
    // overflow a check that added the framing to the length instead of subtracting it from the
    // size.
    const Case cases[] {
        { "as the client writes it", state, true },
        { "all but the framing", support::withPrivateLength (state, size - 31), true },
        { "one byte more", support::withPrivateLength (state, size - 30), false },
        { "the whole state", support::withPrivateLength (state, size), false },
        { "the largest length", support::withPrivateLength (state, INT64_MAX), false },
        { "a negative length", support::withPrivateLength (state, -1), false },
        { "an empty section", support::withPrivateLength (state, 0), true },
        { "the framing alone", framingOnly, true },
        { "the framing alone, stating one byte", support::withPrivateLength (framingOnly, 1), false },
        { "a byte short of the framing", Bytes (framingOnly.begin() + 1, framingOnly.end()), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fits (c.state), c.fits) << c.what;
}

TEST (PrivateTree, EveryTreeThatValueTreeWritesReadsBackWhole)
{
    for (const auto& tree : { everyKindOfValue(), juce::ValueTree ("JUCEPrivateData").setProperty ("Bypass", true, nullptr) })
    {
        SCOPED_TRACE (tree.getType().toString());
        const auto bytes = bytesOf (tree);
        EXPECT_TRUE (isBounded (bytes));
        // Compares names, properties and children by content, since the tree read back is a new
        // object and not the one written.
        EXPECT_TRUE (read (bytes).isEquivalentTo (tree));

        // A tree cut short anywhere is refused before the reader sees it.
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            const Bytes prefix (bytes.begin(), bytes.begin() + (long) length);
            // An assertion rather than an expectation, so that a prefix wrongly accepted never
            // reaches the reader on the next line.
            ASSERT_FALSE (isBounded (prefix)) << "the first " << length << " of " << bytes.size() << " bytes";
            EXPECT_FALSE (read (prefix).isValid());
        }
    }
}

TEST (PrivateTree, CraftedTreesAreReadOnlyWhenEveryCountFits)
{
    using support::privateTreeEndingWith;

    // What follows the Bypass property's name: its value's size (a byte count, then that many
    // bytes), what the reader takes for it, and the tree's child count.
    struct Case
    {
        const char* what;
        Bytes tree;
        bool read;
    };

    // The bounds check asks whether the tree fits in the bytes, not whether it uses them all, so
    // this one must pass.
    auto withTrailingByte = support::privateTree (true);
    withTrailingByte.push_back (0xff);

    // In { 1, 1, 2, 1, 1, 'c', 0, 0, 0 } the first 1, 1 is a one-byte count of 1 for the value, 2
    // is the marker for true, and the next 1, 1 states one child. That child is the name "c" with
    // its terminator, then a zero property count and a zero child count. In 0x81 the top bit is
    // the sign, so 0x81, 1 means -1. The array is refused for its type, as its two stated bytes
    // are all there.
    const Case cases[] {
        { "the client's tree, bypassed", support::privateTree (true), true },
        { "the client's tree, active", support::privateTree (false), true },
        { "a byte after the tree, which the reader leaves alone too", withTrailingByte, true },
        { "a child with neither properties nor children", privateTreeEndingWith ({ 1, 1, 2, 1, 1, 'c', 0, 0, 0 }), true },
        { "an int that hides a child count of 2^31 - 1", support::treeWithHiddenChildCount(), false },
        { "a child that is not there", privateTreeEndingWith ({ 1, 1, 2, 1, 1 }), false },
        { "a count of five bytes", privateTreeEndingWith ({ 1, 1, 2, 5, 0, 0, 0, 0, 0 }), false },
        { "a negative count", privateTreeEndingWith ({ 1, 1, 2, 0x81, 1 }), false },
        { "a count that its bytes cut short", privateTreeEndingWith ({ 1, 1, 2, 2, 0 }), false },
        { "a string longer than the bytes left", privateTreeEndingWith ({ 1, 200, 5, 'a', 0, 0 }), false },
        { "a double stated as one byte, without room for eight", privateTreeEndingWith ({ 1, 1, 4, 0, 0, 0, 0, 0 }), false },
        { "an array", privateTreeEndingWith ({ 1, 2, 7, 0, 0 }), false },
        { "a tree without a name", Bytes { 0, 0, 0 }, false },
        { "nothing", Bytes {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (isBounded (c.tree), c.read);

        const auto tree = read (c.tree);
        // The reader must agree with the bounds check: refused bytes give an invalid tree, not a
        // partly filled one.
        EXPECT_EQ (tree.isValid(), c.read);

        if (c.read)
        {
            // Accepted bytes must give what JUCE's own reader makes of them. That reader runs only
            // in this branch, because it would take the refused trees without the bounds check in
            // front.
            EXPECT_TRUE (tree.isEquivalentTo (juce::ValueTree::readFromData (c.tree.data(), c.tree.size())));
        }
    }

    // The loop compares two readers with each other, so the actual values are checked here. A
    // missing property would also convert to false, so it is the true case that shows Bypass
    // survives.
    EXPECT_TRUE ((bool) read (support::privateTree (true)).getProperty ("Bypass"));
    EXPECT_FALSE ((bool) read (support::privateTree (false)).getProperty ("Bypass"));
}

} // namespace
