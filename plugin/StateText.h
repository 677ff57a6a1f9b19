#pragma once

/*
    The checks a state blob's text passes before JUCE's XML parser may see it: strict UTF-8, and
    well-formed XML of a plain kind, nested no deeper than the parser can recurse.

    Included by the plug-in's source unit (and by the tests of these checks, the XML fuzz target,
    and the renderer, which refuses a --state that the plug-in would ignore); everything here has
    internal linkage, so each copy stays private to its unit.
*/

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{

/*  A state blob is outside input, and JUCE's XML parser is only safe on well-formed XML: malformed
    UTF-8 makes it read past the end of its text, some malformed markup makes it loop for a very
    long time, and it recurses once per level of nesting. So before a blob's text reaches it (the
    bytes that getXmlFromBinary parses: at most the stated length after the 8-byte header, up to
    the first zero byte), the text must be strict UTF-8 and well-formed XML of the plain kind this
    plug-in writes: an optional declaration, one root element, quoted attributes (no name twice in
    one tag), text, character and entity references, comments, CDATA sections and processing
    instructions, nested at most maxStateNesting deep. Anything else counts as a damaged blob and
    is ignored.
*/
constexpr int maxStateNesting = 256;

inline bool isStrictUtf8 (const juce::uint8* text, size_t length)
{
    for (size_t i = 0; i < length;)
    {
        const auto lead = text[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The length of the sequence and the range its second byte must lie in (RFC 3629).
        size_t extra = 0;
        juce::uint8 low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
        {
            extra = 1;
        }
        else if (lead == 0xe0)
        {
            extra = 2;
            low = 0xa0;
        }
        else if (lead == 0xed)
        {
            extra = 2;
            high = 0x9f;
        }
        else if (lead >= 0xe1 && lead <= 0xef)
        {
            extra = 2;
        }
        else if (lead == 0xf0)
        {
            extra = 3;
            low = 0x90;
        }
        else if (lead >= 0xf1 && lead <= 0xf3)
        {
            extra = 3;
        }
        else if (lead == 0xf4)
        {
            extra = 3;
            high = 0x8f;
        }
        else
        {
            return false;
        }

        if (length - i <= extra || text[i + 1] < low || text[i + 1] > high)
            return false;

        for (size_t k = 2; k <= extra; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;

        i += extra + 1;
    }

    return true;
}

/** A strict, non-recursive check of XML well-formedness over one text. */
class XmlShapeCheck
{
public:
    XmlShapeCheck (const juce::uint8* textStart, size_t length) : p (textStart), end (textStart + length) {}

    bool isWellFormed()
    {
        // The XML declaration is an instruction like any other here.
        if (! skipMisc())
            return false;

        if (p == end || *p != '<' || ! element())
            return false;

        return skipMisc() && p == end;
    }

private:
    using Name = std::pair<const juce::uint8*, size_t>;

    static bool isNameStart (juce::uint8 c) { return c >= 0x80 || std::isalpha (c) != 0 || c == '_' || c == ':'; }
    static bool isNameChar (juce::uint8 c) { return isNameStart (c) || std::isdigit (c) != 0 || c == '-' || c == '.'; }
    static bool isSpace (juce::uint8 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipWhitespace()
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    bool startsWith (const char* prefix) const
    {
        const auto length = std::strlen (prefix);
        return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
    }

    /** Steps over an opener and then past its terminator, which never overlaps the opener:
        that is how JUCE's parser reads "<!-->" or "<?>", so both readers agree on where markup ends. */
    bool skipSection (const char* opener, const char* terminator)
    {
        p += std::strlen (opener);
        return skipPast (terminator);
    }

    bool instruction()
    {
        p += 2; // "<?"
        Name target;
        return name (target) && skipPast ("?>");
    }

    bool skipPast (const char* terminator)
    {
        const auto length = std::strlen (terminator);
        const auto* found = std::search (p, end, terminator, terminator + length);

        if (found == end)
            return false;

        p = found + length;
        return true;
    }

    bool name (Name& result)
    {
        if (p == end || ! isNameStart (*p))
            return false;

        const auto* start = p;

        while (p < end && isNameChar (*p))
            ++p;

        result = { start, (size_t) (p - start) };
        return true;
    }

    bool reference()
    {
        ++p; // '&'

        if (p < end && *p == '#')
        {
            ++p;
            const auto hex = p < end && *p == 'x';
            p += hex ? 1 : 0;
            const auto* digits = p;

            while (p < end && (hex ? std::isxdigit (*p) != 0 : std::isdigit (*p) != 0))
                ++p;

            if (p == digits)
                return false;
        }
        else
        {
            Name ignored;

            if (! name (ignored))
                return false;
        }

        return p < end && *p++ == ';';
    }

    /** Comments, processing instructions and whitespace between top-level parts. */
    bool skipMisc()
    {
        for (;;)
        {
            skipWhitespace();

            if (startsWith ("<!--"))
            {
                if (! skipSection ("<!--", "-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! instruction())
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    /** The start tag at p and all that follows up to its end tag, iteratively. */
    bool element()
    {
        if (end - p < 2 || p[0] != '<' || ! isNameStart (p[1]))
            return false;

        std::array<Name, maxStateNesting> open;
        size_t depth = 0;

        do
        {
            if (p == end)
                return false;

            if (*p != '<')
            {
                if (*p == '&' ? ! reference() : *p++ == '>')
                    return false;

                continue;
            }

            if (startsWith ("<!--"))
            {
                if (! skipSection ("<!--", "-->"))
                    return false;
                continue;
            }
            if (startsWith ("<![CDATA["))
            {
                if (! skipSection ("<![CDATA[", "]]>"))
                    return false;
                continue;
            }

            // JUCE's parser never gets past text that follows an instruction inside an element:
            // it skips the instruction, sees text, steps back to the instruction, and loops.
            if (startsWith ("<?"))
            {
                if (! skipMisc() || p == end || *p != '<')
                    return false;

                continue;
            }

            if (startsWith ("</"))
            {
                p += 2;
                Name closing;

                if (! name (closing) || closing.second != open[depth - 1].second
                    || std::memcmp (closing.first, open[depth - 1].first, closing.second) != 0)
                    return false;

                skipWhitespace();

                if (p == end || *p++ != '>')
                    return false;

                --depth;
                continue;
            }

            ++p; // '<'

            if (depth == open.size() || ! name (open[depth]))
                return false;

            if (! attributes())
                return false;

            if (startsWith ("/>"))
                p += 2;
            else if (p < end && *p == '>')
            {
                ++p;
                ++depth;
            }
            else
                return false;
        } while (depth > 0);

        return true;
    }

    /** The attributes of a start tag, each name at most once: JUCE's parser keeps both of two
        that share a name, and what reads the element then sees one or the other. */
    bool attributes()
    {
        attributeNames.clear();

        for (;;)
        {
            const auto* beforeSpace = p;
            skipWhitespace();

            if (p == end || *p == '/' || *p == '>')
                return ! hasRepeatedName (attributeNames);

            Name attributeName;

            if (p == beforeSpace || ! name (attributeName))
                return false;

            attributeNames.push_back (attributeName);

            skipWhitespace();

            if (p == end || *p++ != '=')
                return false;

            skipWhitespace();

            if (p == end || (*p != '"' && *p != '\''))
                return false;

            const auto quote = *p++;

            while (p < end && *p != quote)
            {
                if (*p == '<')
                    return false;

                if (*p != '&')
                    ++p;
                else if (! reference())
                    return false;
            }

            if (p == end)
                return false;

            ++p;
        }
    }

    static bool hasRepeatedName (std::vector<Name>& names)
    {
        const auto bytesOf = [] (const Name& n)
        { return std::string_view (reinterpret_cast<const char*> (n.first), n.second); };

        std::sort (names.begin(), names.end(), [&] (const Name& a, const Name& b)
                   { return bytesOf (a) < bytesOf (b); });
        return std::adjacent_find (names.begin(), names.end(), [&] (const Name& a, const Name& b)
                                   { return bytesOf (a) == bytesOf (b); })
               != names.end();
    }

    const juce::uint8* p;
    const juce::uint8* const end;
    std::vector<Name> attributeNames; // of the start tag being read
};

inline bool hasWellFormedText (const void* data, int sizeInBytes)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (sizeInBytes <= 8)
        return true; // no text to parse: getXmlFromBinary refuses such a blob by itself

    const auto statedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto* text = bytes + 8;
    const auto length = (size_t) juce::jlimit (0, sizeInBytes - 8, statedLength);
    const auto* zero = static_cast<const juce::uint8*> (std::memchr (text, 0, length));
    const auto used = zero != nullptr ? (size_t) (zero - text) : length;

    return isStrictUtf8 (text, used) && XmlShapeCheck (text, used).isWellFormed();
}

} // namespace
