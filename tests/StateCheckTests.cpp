// The checks a restored state passes before JUCE reads it (plugin/StateText.h and
// plugin/StateValues.h), rule by rule, without the processor.

#include "plugin/StateText.h"
#include "plugin/StateValues.h"
#include "support/StateBytes.h"

#include <gtest/gtest.h>

namespace
{

/** Whether a state blob around the text would reach JUCE's XML parser. */
bool passes (const support::Bytes& blob)
{
    // For an empty blob data() may be a null pointer, so the "no bytes" case below also needs the
    // check to accept length 0 without reading.
    return hasWellFormedText (blob.data(), (int) blob.size());
}

// Goes through the blob overload, so the markup tests cover the header and UTF-8 steps too, and a
// refusal can come from any of them.
bool passes (const std::string& text)
{
    return passes (support::xmlBlob (text));
}

// Writes all start tags before the end tags, so the depth equals levels: nested (2) is
// "<n><n></n></n>", nested (0) is empty. Callers wrap the result in an element of their own, which
// adds one level.
std::string nested (int levels)
{
    std::string text;

    for (int i = 0; i < levels; ++i)
        text += "<n>";

    for (int i = 0; i < levels; ++i)
        text += "</n>";

    return text;
}

//==============================================================================
TEST (StrictUtf8, AcceptsExactlyTheWellFormedSequences)
{
    struct Case
    {
        const char* what;
        // Unsigned bytes, since values above 0x7f would be a narrowing error in a braced list of
        // signed char. The length comes from size(), so a zero byte is ordinary content.
        std::vector<juce::uint8> bytes;
        bool accepted;
    };

    // The rows sit on both sides of each limit. C1 BF would decode to 0x7F, E0 9F BF to 0x7FF and
    // F0 8F BF BF to 0xFFFF, values that fit a shorter form, so they are refused. ED A0 80 would
    // be 0xD800, the first surrogate, and F4 90 80 80 would be 0x110000, one past the last code
    // point.
    const Case cases[] {
        { "nothing", {}, true },
        { "ASCII", { 'a', 0x00, 0x7f }, true },
        { "the lowest two-byte sequence", { 0xc2, 0x80 }, true },
        { "the highest two-byte sequence", { 0xdf, 0xbf }, true },
        { "the lowest three-byte sequence", { 0xe0, 0xa0, 0x80 }, true },
        { "the last code point before the surrogates", { 0xed, 0x9f, 0xbf }, true },
        { "the first code point after them", { 0xee, 0x80, 0x80 }, true },
        { "the lowest four-byte sequence", { 0xf0, 0x90, 0x80, 0x80 }, true },
        { "the last code point", { 0xf4, 0x8f, 0xbf, 0xbf }, true },
        { "a continuation byte alone", { 0x80 }, false },
        { "a two-byte form of ASCII", { 0xc1, 0xbf }, false },
        { "a three-byte form of a two-byte code point", { 0xe0, 0x9f, 0xbf }, false },
        { "a four-byte form of a three-byte code point", { 0xf0, 0x8f, 0xbf, 0xbf }, false },
        { "a surrogate", { 0xed, 0xa0, 0x80 }, false },
        { "beyond the last code point", { 0xf4, 0x90, 0x80, 0x80 }, false },
        { "a lead byte above F4", { 0xf5, 0x80, 0x80, 0x80 }, false },
        { "FE", { 0xfe }, false },
        { "FF", { 0xff }, false },
        { "a sequence cut short by the end", { 'a', 0xe2, 0x82 }, false },
        { "a sequence cut short by ASCII", { 0xe2, 0x82, 'a' }, false },
        { "a fourth byte that continues nothing", { 0xf0, 0x90, 0x80, 0x7f }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isStrictUtf8 (c.bytes.data(), c.bytes.size()), c.accepted) << c.what;

    // Only the given length counts, whatever follows it in memory.
    const juce::uint8 eAcute[] { 0xc3, 0xa9 };
    // A check that ran past its length would find the valid continuation byte A9 next in the array
    // and wrongly accept the lone lead byte C3.
    EXPECT_FALSE (isStrictUtf8 (eAcute, 1));
}

TEST (XmlShape, AcceptsPlainWellFormedDocuments)
{
    // Names are compared whole and by case, so b, B, x:b and bb count as four attributes. &name;
    // passes because only the form of a reference is checked, not whether the entity is declared.
    // In "<!-->-->" the dashes of the opening do not count towards the end, so the comment holds
    // ">". The last row is 1 + 255 = 256 levels, the deepest nesting accepted.
    const std::string accepted[] {
        "<a/>",
        "<a></a>",
        "<a\n/>",
        "<a></a \t>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <a/>",
        " \r\n\t<a/> \r\n\t",
        "<!-- before --><?pi before?><a/><!-- after --><?pi after?>",
        "<a b='1' c = \"2\" d=\"&amp;&#65;&#x41;\"/>",
        "<a b='1' B='2' x:b='3' bb='4'/>",
        "<a>text &amp; &lt;&gt; &#65; &#x41; &name;</a>",
        "<a><![CDATA[<b> & </c>]]></a>",
        "<a:b-c.d_e f:g-h.i_j=''/>",
        "<_a/>",
        "<\xc3\xa9l\xc3\xa9ment/>",
        "<a><?pi?><b/><?pi x?> <!-- c --><c/></a>",
        "<a><!-->--></a>",
        "<a><b><c/></b><b/></a>",
        "<a>" + nested (255) + "</a>",
    };

    // The nested row is 1792 characters long, so a failure prints just the start of the text.
    for (const auto& text : accepted)
        EXPECT_TRUE (passes (text)) << text.substr (0, 80);
}

TEST (XmlShape, RefusesAnythingElse)
{
    struct Case
    {
        const char* what;
        std::string text;
    };

    // Not every row is malformed XML. The document type declaration, the text or reference after
    // an instruction inside an element, and the nesting of 1 + 256 = 257 levels are legal, yet
    // must be refused as well. An instruction followed by an element stays allowed, as the list
    // above shows.
    const Case cases[] {
        { "nothing", "" },
        { "only whitespace", "  \n" },
        { "text without an element", "text" },
        { "an unclosed element", "<a>" },
        { "a mismatched end tag", "<a></b>" },
        { "an end tag that only starts like the start tag", "<ab></a>" },
        { "a stray end tag", "</a>" },
        { "two roots", "<a/><b/>" },
        { "text after the root", "<a/>t" },
        { "a name that starts with a digit", "<1a/>" },
        { "a space inside the empty-element tag's end", "<a/ >" },
        { "an unquoted attribute", "<a b=1/>" },
        { "an attribute without a value", "<a b/>" },
        { "attributes without space between them", "<a b='1'c='2'/>" },
        { "an attribute given twice", "<a b='1' b='1'/>" },
        { "an attribute given twice, apart, in an inner element", "<a><c b='1' d='' e='2' b='3'>t</c></a>" },
        { "mismatched quotes", "<a b='1\"/>" },
        { "a '<' in an attribute", "<a b='<'/>" },
        { "a bare '&' in an attribute", "<a b='&'/>" },
        { "a bare '&' in text", "<a>a & b</a>" },
        { "a reference without its ';'", "<a>&amp</a>" },
        { "a character reference without digits", "<a>&#;</a>" },
        { "a hexadecimal reference with a non-digit", "<a>&#xg;</a>" },
        { "a document type declaration", "<!DOCTYPE a><a/>" },
        { "an unterminated comment", "<a><!-- c</a>" },
        { "an unterminated CDATA section", "<a><![CDATA[x</a>" },
        { "an unterminated instruction", "<a><?pi</a>" },
        { "an instruction without a target", "<?><a/>" },
        { "text after an instruction in an element", "<a><?pi?>t</a>" },
        { "a reference after an instruction and a comment in an element", "<a><?pi?><!-- c -->&amp;</a>" },
        { "nesting one level too deep", "<a>" + nested (256) + "</a>" },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (passes (c.text)) << c.what;
}

TEST (StateText, ChecksTheTextThatTheParserWouldRead)
{
    // getXmlFromBinary parses at most the stated length of text after the 8-byte header, up to the
    // first zero byte, and refuses a blob of 8 bytes or fewer by itself.
    auto twoTexts = support::xmlBlob (std::string ("<a/>\0<b", 7));
    // The explicit counts, 7 and 6, keep what follows the zero byte; a string built from the
    // literal alone would end at "<a/>". They must be changed along with the literals.
    auto badAfterTheZero = support::xmlBlob (std::string ("<a/>\0\xff", 6));

    struct Case
    {
        const char* what;
        support::Bytes blob;
        // True means that the blob may go on to the parser, not that it holds a usable state: a
        // bare header passes here and is left to getXmlFromBinary.
        bool passes;
    };

    // The second argument of xmlBlob is the length stated in the header. 1000 is more than the
    // four bytes present, so the text ends with the blob; 4 leaves out "junk"; 3 leaves "<a/",
    // which is no complete element. 0x80000000 is negative when read as a signed 32-bit number.
    const Case cases[] {
        { "no bytes", {}, true },
        { "the header alone", support::Bytes (8, 0), true },
        { "a stated length beyond the bytes", support::xmlBlob ("<a/>", 1000), true },
        { "a stated length that ends at the element", support::xmlBlob ("<a/>junk", 4), true },
        { "a stated length that cuts the element", support::xmlBlob ("<a/>", 3), false },
        { "a negative stated length", support::xmlBlob ("<a/>", 0x80000000u), false },
        { "a zero byte that ends the text", twoTexts, true },
        { "malformed UTF-8 after the zero byte", badAfterTheZero, true },
        { "malformed UTF-8 before it", support::xmlBlob ("<a>\xff</a>"), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (passes (c.blob), c.passes) << c.what;
}

//==============================================================================
TEST (StateValues, FiniteNumbersArePlainDecimals)
{
    // Two characters for "0.", 61 zeros and the final 1 make 64, the longest text accepted. The
    // last row below adds one more digit and is refused for its length, though it is still a plain
    // decimal.
    const std::string longest = "0." + std::string (61, '0') + "1"; // 64 characters
    ASSERT_EQ (longest.size(), 64u);

    struct Case
    {
        std::string text;
        bool finite;
    };

    // Finite means within the range of a float, whose maximum is about 3.403e38: 3.4e38 passes and
    // 3.5e38 does not, though a double could hold both. Too small is no fault, so 1e-9999 passes.
    // Whitespace may surround the number but not split it, and an exponent needs digits on both
    // sides of its e.
    const Case cases[] {
        { "0", true },
        { "75.0", true },
        { "-90", true },
        { "+5", true },
        { "0.28", true },
        { ".5", true },
        { "5.", true },
        { "1e3", true },
        { "1E+3", true },
        { "2.5e-3", true },
        { " 40 ", true },
        { "1e-9999", true },
        { "3.4e38", true },
        { longest, true },
        { "", false },
        { "   ", false },
        { "nan", false },
        { "NaN", false },
        { "inf", false },
        { "-inf", false },
        { "loud", false },
        { "1e99999", false },
        { "1e999", false },
        { "3.5e38", false },
        { "1e", false },
        { "e5", false },
        { ".", false },
        { "-", false },
        { "+-1", false },
        { "1.2.3", false },
        { "0x10", false },
        { "1,5", false },
        { "1 2", false },
        { longest + "1", false },
    };

    // The quotes make the empty and the blank text visible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ (isFiniteNumber (c.text), c.finite) << '"' << c.text << '"';
}

TEST (StateValues, OnlyOurValuesThatAreNotNumbersAreDropped)
{
    // The parameter tree reads every child of the root whose ID is a parameter's, whatever its
    // tag, and an attribute base64:value as a (binary) value.
    const auto document = juce::parseXML ("<R><PARAM id=\"rate\" value=\"nan\"/><PARAM id=\"depth\" value=\"12.5\"/>"
                                          "<PARAM id=\"feedback\" value=\"1e99999\"/><PARAM id=\"mix\"/>"
                                          "<PARAM id=\"ghost\" value=\"nan\" base64:value=\"1.A\"/><PARAM id=\"RATE\" value=\"inf\"/>"
                                          "<Other id=\"mix\" value=\"loud\"/><Other id=\"depth\" base64:value=\"1.A\" colour=\"teal\"/>"
                                          "<PARAM id=\"mix\" value=\" 40 \"/><x><PARAM id=\"mix\" value=\"nan\"/></x></R>");
    // parseXML returns null for text it cannot parse, and the next line dereferences the result,
    // so the test has to stop here.
    ASSERT_NE (document, nullptr);
    // Edits the document in place and takes away just the value attributes, so an element stays
    // with its other attributes, such as colour. "ghost" and "RATE" are no parameter IDs, as case
    // counts, and the mix inside <x> is no direct child of the root; all three keep their values.
    dropUnusableValues (*document);

    // A single line without a header makes this an exact comparison of element order, attribute
    // order and spelling. " 40 " must come back with its spaces, which shows that usable values
    // are not rewritten.
    EXPECT_EQ (document->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<R><PARAM id=\"rate\"/><PARAM id=\"depth\" value=\"12.5\"/>"
               "<PARAM id=\"feedback\"/><PARAM id=\"mix\"/>"
               "<PARAM id=\"ghost\" value=\"nan\" base64:value=\"1.A\"/><PARAM id=\"RATE\" value=\"inf\"/>"
               "<Other id=\"mix\"/><Other id=\"depth\" colour=\"teal\"/>"
               "<PARAM id=\"mix\" value=\" 40 \"/><x><PARAM id=\"mix\" value=\"nan\"/></x></R>");
}

} // namespace
