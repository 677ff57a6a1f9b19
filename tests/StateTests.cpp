// The processor's state blob: its exact bytes, and what a restore accepts, ignores and mends.

#include "support/PluginHarness.h"

#include <gtest/gtest.h>

using namespace harness;

namespace
{

// The space at the end belongs to the text: a saved state has it between the declaration and the
// root, and the exact comparisons below rely on it.
constexpr auto declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// Does not check the size, so the block must hold at least offset + 4 bytes.
juce::uint32 readLittleEndian32 (const juce::MemoryBlock& block, size_t offset)
{
    return support::readLittleEndian32 (static_cast<const juce::uint8*> (block.getData()) + offset);
}

// The header is 8 bytes, with the text length in its second half. That length is used as it
// stands, so pass a blob that saveState wrote, not one with an altered header.
juce::String xmlTextOf (const juce::MemoryBlock& blob)
{
    const auto length = readLittleEndian32 (blob, 4);
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) length);
}

/** A state document with the given PARAM children, in a blob. */
juce::MemoryBlock blobWithParams (const juce::String& params, const juce::String& root = "RaverIrirera")
{
    // The parameters go in as raw markup without escaping, which lets a case pass broken or
    // foreign content. The root name fills both tags, so a different spelling still gives a
    // matching pair.
    return blobFromText (juce::String (declaration) + "<" + root + ">" + params + "</" + root + ">");
}

// GoogleTest builds a new fixture for each test, so every test starts with a fresh processor at
// its defaults: rate 0.28, depth 75, feedback 48 and mix 50.
struct StateTest : testing::Test
{
    std::unique_ptr<juce::AudioProcessor> plugin = createPlugin();

    // Values are in parameter order: rate, depth, feedback, mix. The saved document is ordered by
    // ID instead, so the two orders must not be mixed up.
    void expectValues (std::array<float, 4> expected, const char* what)
    {
        // The tolerance absorbs float rounding but still tells 33.33 from 33.333, which the
        // off-grid case needs.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (plainValue (*plugin, i), expected[(size_t) i], 1.0e-5f) << what << ": " << parameters[(size_t) i].id;
    }

    // These values differ from the defaults and from those the documents below carry. That keeps
    // three outcomes apart: an ignored blob leaves them, a missing parameter goes to its default,
    // and a restored one takes the document's value.
    void moveAllAway()
    {
        setAll (*plugin, { 3.0f, 10.0f, -20.0f, 90.0f });
    }
};

//==============================================================================
TEST_F (StateTest, FreshInstanceWritesTheDocumentedBlob)
{
    const auto blob = saveState (*plugin);
    // Nine bytes are the header plus the closing zero. Stopping here on a smaller blob keeps the
    // unsigned getSize() - 9 from wrapping around and the reads below inside the block.
    ASSERT_GT (blob.getSize(), 9u);

    // Read as little-endian, so the blob starts with the bytes 56 43 32 21.
    EXPECT_EQ (readLittleEndian32 (blob, 0), 0x21324356u);
    // The stated length leaves out both the 8 header bytes and the closing zero.
    EXPECT_EQ (readLittleEndian32 (blob, 4), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    // rate's value is the float nearest 0.28 widened to double, so its digits are JUCE's to write;
    // the whole numbers are written with one decimal place.
    const auto text = xmlTextOf (blob);
    // Cuts out the digits actually written so that they can be put into the expected text, which
    // leaves the rest to an exact comparison. If rate were missing, the cut would be empty, read
    // as 0 and fail the next check.
    const auto rateText = text.fromFirstOccurrenceOf ("<PARAM id=\"rate\" value=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    // Floats near 0.28 are about 3e-8 apart, so this allows for the rounding but not for another
    // value.
    EXPECT_NEAR (rateText.getDoubleValue(), 0.28, 1.0e-6);

    EXPECT_EQ (text, juce::String (declaration)
                         + "<RaverIrirera>"
                           "<PARAM id=\"depth\" value=\"75.0\"/>"
                           "<PARAM id=\"feedback\" value=\"48.0\"/>"
                           "<PARAM id=\"mix\" value=\"50.0\"/>"
                           "<PARAM id=\"rate\" value=\""
                         + rateText + "\"/>"
                                      "</RaverIrirera>");
}

TEST_F (StateTest, RoundTripRestoresEveryValue)
{
    setAll (*plugin, { 1.5f, 20.0f, -70.0f, 80.0f });
    const auto saved = saveState (*plugin);

    // Without this step a load that did nothing would pass, since the processor would still hold
    // the saved values.
    moveAllAway();
    loadState (*plugin, saved);
    expectValues ({ 1.5f, 20.0f, -70.0f, 80.0f }, "round trip");

    // Saving again must give the same bytes, so a restore may not add, drop or reorder anything in
    // the document.
    EXPECT_EQ (saveState (*plugin), saved);
}

TEST_F (StateTest, RestoreRulesForDocuments)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        std::array<float, 4> expected;
    };

    // The expected result for a blob that is ignored; it must stay equal to the values in
    // moveAllAway.
    const std::array<float, 4> away { 3.0f, 10.0f, -20.0f, 90.0f };
    const juce::String all = "<PARAM id=\"rate\" value=\"1.0\"/><PARAM id=\"depth\" value=\"60.0\"/>"
                             "<PARAM id=\"feedback\" value=\"-30.0\"/><PARAM id=\"mix\" value=\"40.0\"/>";

    auto otherMagic = blobWithParams (all);
    // Just the first byte changes. Length and text stay valid, so the header alone decides this
    // case.
    static_cast<char*> (otherMagic.getData())[0] = 'X';

    auto zeroLength = blobWithParams (all);
    // Bytes 4 to 7 hold the text length. The full document still follows them but no longer
    // counts.
    std::fill_n (static_cast<char*> (zeroLength.getData()) + 4, 4, 0);

    auto eightBytes = blobWithParams (all);
    eightBytes.setSize (8);

    const auto nestedNotes = [] (int levels)
    {
        return juce::String::repeatedString ("<n>", levels) + juce::String::repeatedString ("</n>", levels);
    };

    // Stands after the foreign content, so mix reaches 40 only if the document as a whole was
    // accepted.
    const auto mixAt40 = juce::String ("<PARAM id=\"mix\" value=\"40.0\"/>");

    // A refused document changes nothing, while an accepted one sends each parameter without a
    // usable value to its default. So "nan" for mix gives 50, but a value given twice gives 90,
    // because the repeated attribute spoils the whole document. Off the grid, 150 is limited to
    // 100 and 33.333 becomes 33.33. Tags inside comments and CDATA add no depth, even 400 of them.
    const Case cases[] {
        { "a complete document", blobWithParams (all), { 1.0f, 60.0f, -30.0f, 40.0f } },
        { "root tag in lower case", blobWithParams (all, "raveririrera"), { 1.0f, 60.0f, -30.0f, 40.0f } },
        { "another plug-in's root", blobWithParams (all, "SomethingElse"), away },
        { "another magic", otherMagic, away },
        { "eight bytes", eightBytes, away },
        { "a text length of zero", zeroLength, away },
        { "text that is not XML", blobFromText ("<RaverIrirera><PARAM"), away },
        { "mix missing", blobWithParams ("<PARAM id=\"rate\" value=\"1.0\"/><PARAM id=\"depth\" value=\"60.0\"/>"
                                         "<PARAM id=\"feedback\" value=\"-30.0\"/>"),
          { 1.0f, 60.0f, -30.0f, 50.0f } },
        { "an ID in capitals", blobWithParams ("<PARAM id=\"RATE\" value=\"1.0\"/>"), { 0.28f, 75.0f, 48.0f, 50.0f } },
        { "values off the grid", blobWithParams ("<PARAM id=\"depth\" value=\"150\"/><PARAM id=\"mix\" value=\"33.333\"/>"), { 0.28f, 100.0f, 48.0f, 33.33f } },
        { "values that are not finite numbers count as missing",
          blobWithParams ("<PARAM id=\"rate\" value=\"nan\"/><PARAM id=\"depth\" value=\"inf\"/>"
                          "<PARAM id=\"feedback\" value=\"loud\"/><PARAM id=\"mix\" value=\"1e999\"/>"),
          { 0.28f, 75.0f, 48.0f, 50.0f } },
        // The root is one level, so foreign content may nest 255 more.
        { "foreign content nested 255 deep", blobWithParams (nestedNotes (255) + mixAt40), { 0.28f, 75.0f, 48.0f, 40.0f } },
        { "foreign content nested 256 deep", blobWithParams (nestedNotes (256) + mixAt40), away },
        { "deep-looking comments and CDATA", blobWithParams ("<!--" + nestedNotes (400) + "--><c><![CDATA[" + nestedNotes (400) + "]]></c><d note=\"/>\"/>" + mixAt40), { 0.28f, 75.0f, 48.0f, 40.0f } },
        { "a later duplicate wins", blobWithParams ("<PARAM id=\"mix\" value=\"10\"/><PARAM id=\"mix\" value=\"20\"/>"), { 0.28f, 75.0f, 48.0f, 20.0f } },
        // The parameter tree reads any child that carries a parameter's ID, whatever its tag.
        { "a value on a child of another tag", blobWithParams ("<Notes id=\"mix\" value=\"40\"/>"), { 0.28f, 75.0f, 48.0f, 40.0f } },
        { "a value that is not a number, on a child of another tag",
          blobWithParams ("<Notes id=\"mix\" value=\"nan\"/>"),
          { 0.28f, 75.0f, 48.0f, 50.0f } },
        { "a binary value", blobWithParams ("<PARAM id=\"mix\" base64:value=\"" + juce::MemoryBlock ("40", 2).toBase64Encoding() + "\"/>"), { 0.28f, 75.0f, 48.0f, 50.0f } },
        { "a value given twice", blobWithParams ("<PARAM id=\"mix\" value=\"oops\" value=\"nan\"/>"), away },
    };

    for (const auto& c : cases)
    {
        // All rows share one processor. Without this reset, an ignored blob would show the values
        // of the row before it.
        moveAllAway();
        loadState (*plugin, c.blob);
        expectValues (c.expected, c.what);
    }
}

TEST_F (StateTest, OnlyWellFormedTextReachesTheParser)
{
    // JUCE's XML parser reads past the end of malformed UTF-8 and can spend minutes on some
    // malformed markup, so such blobs are ignored before it sees them.
    const juce::String mix = "<PARAM id=\"mix\" value=\"40.0\"/>";
    // Returns text rather than a blob, so a case can still append something after the root, such
    // as "tail".
    const auto root = [] (const juce::String& inside)
    { return juce::String (declaration) + "<RaverIrirera>" + inside + "</RaverIrirera>"; };

    // Works on a std::string because the bytes may be malformed UTF-8, which a juce::String is not
    // meant to hold. They land directly before the PARAM element, as text inside the root.
    const auto withBytes = [&] (std::initializer_list<juce::uint8> bytes)
    {
        auto text = root (mix).toStdString();
        text.insert (text.find ("<PARAM"), std::string (bytes.begin(), bytes.end()));
        return memoryBlockOf (support::xmlBlob (text));
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool accepted;
    };

    // Every row carries mix at 40, the refused ones too, so a parser that tolerated the fault
    // could show up as a changed value. E2 82 is cut short by the "<" that follows it, and C0 AF
    // would be a two-byte form of 0x2F, which is ASCII.
    const Case cases[] {
        { "comments, instructions, CDATA, references, single quotes",
          blobFromText (juce::String (declaration) + "<!-- a --><RaverIrirera><?pi x?><n a='1 &amp; 2' b=\"&#65;&#x42;\"><![CDATA[<x>]]>t&lt;</n>"
                        + mix + "</RaverIrirera><!-- b -->"),
          true },
        { "text with two-byte UTF-8", withBytes ({ 0xc3, 0xa9 }), true },
        { "a byte that is never UTF-8", withBytes ({ 0xff }), false },
        { "a sequence cut short", withBytes ({ 0xe2, 0x82 }), false },
        { "an overlong encoding", withBytes ({ 0xc0, 0xaf }), false },
        { "an unquoted attribute", blobFromText (root ("<PARAM id=mix value=\"40.0\"/>")), false },
        { "a mismatched end tag", blobFromText (root ("<n>" + mix + "</m>")), false },
        { "an unterminated comment", blobFromText (root ("<!-- " + mix)), false },
        { "a document type declaration", blobFromText ("<!DOCTYPE x><RaverIrirera>" + mix + "</RaverIrirera>"), false },
        { "a bare ampersand", blobFromText (root ("a & b" + mix)), false },
        { "text after the root", blobFromText (root (mix) + "tail"), false },
        { "a second root", blobFromText (root (mix) + "<RaverIrirera/>"), false },
        { "an instruction, a comment, then an element", blobFromText (root ("<?pi?> <!-- c --><?pi x?>" + mix)), true },
        { "a comment that starts with its end", blobFromText (root ("<!-->-->" + mix)), true },
        { "an instruction without a target", blobFromText (root ("<?>" + mix + "?>")), false },
        // Text after an instruction inside an element sends JUCE's parser into an endless loop.
        { "an instruction followed by text", blobFromText (root ("<?pi?>t" + mix)), false },
        { "an instruction, a comment, then a reference", blobFromText (root ("<?pi?><!-- c -->&amp;" + mix)), false },
    };

    for (const auto& c : cases)
    {
        moveAllAway();
        loadState (*plugin, c.blob);
        // Index 3 is mix: 40 if the document was restored, 90 if it was ignored. The default of 50
        // fails either way, so a document that is accepted but loses its value is noticed as well.
        EXPECT_NEAR (plainValue (*plugin, 3), c.accepted ? 40.0f : 90.0f, 1.0e-5f) << c.what;
    }
}

TEST_F (StateTest, RestoredRootCaseAndForeignContentAreKept)
{
    moveAllAway();
    loadState (*plugin, blobWithParams ("<PARAM id=\"ghost\" value=\"1.0\" colour=\"teal\"/><PARAM id=\"RATE\" value=\"2.0\"/>"
                                        "<PARAM id=\"mix\" value=\"25.0\"/><Notes text=\"hi\"/>",
                                        "raveririrera"));
    // RATE is foreign content, so its 2.0 does not reach rate. That parameter, like depth and
    // feedback, goes to its default rather than staying where moveAllAway put it.
    expectValues ({ 0.28f, 75.0f, 48.0f, 25.0f }, "restore");

    // The document's own children keep their order; the parameters it lacked follow in ID order.
    EXPECT_EQ (xmlTextOf (saveState (*plugin)).fromFirstOccurrenceOf ("?> ", false, false).upToFirstOccurrenceOf ("<PARAM id=\"rate\"", false, false),
               "<raveririrera>"
               "<PARAM id=\"ghost\" value=\"1.0\" colour=\"teal\"/><PARAM id=\"RATE\" value=\"2.0\"/>"
               "<PARAM id=\"mix\" value=\"25.0\"/><Notes text=\"hi\"/>"
               "<PARAM id=\"depth\" value=\"75.0\"/><PARAM id=\"feedback\" value=\"48.0\"/>");

    // A later document must match the new root spelling in any case, as before.
    loadState (*plugin, blobWithParams ("<PARAM id=\"mix\" value=\"60.0\"/>", "RAVERIRIRERA"));
    // The root was "raveririrera" after the first restore, so "RAVERIRIRERA" has to match
    // regardless of case; if it were ignored, mix would still be 25.
    expectValues ({ 0.28f, 75.0f, 48.0f, 60.0f }, "second restore");
}

} // namespace
