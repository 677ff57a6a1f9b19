/*
    glazewheel-make-site: writes the product page, SITE/index.html, from its template and the code's
    tables: the parameters (plugin/ParameterTable.h) and the factory presets
    (presets/FactoryPresets.h). tools/site/make-site.sh puts the pictures and sounds into SITE
    first; this checks that every file the page names is there, and that SITE holds nothing else.

        glazewheel-make-site TEMPLATE VERSION SITE

    The template is the page's HTML, written by hand. The text between "<!-- each parameter -->" and
    "<!-- end parameter -->" stands once for each row of the parameter table, and the same for
    "preset"; {{field}} takes a field's value, HTML-escaped. A parameter's row has name, id,
    minimum, maximum, default and travel (a line on the knob's skew, empty for a linear knob); a
    preset's has name, file (the name as a URL path segment, as the sound and picture files are
    named), anchor, description, and its value of each parameter under that parameter's id. The
    whole page has version, and for each parameter id.name, id.minimum, id.maximum, id.default.

    The page may name only its own files (relative paths into SITE), places on itself (#anchor) and
    the release's files beside its folder (../NAME, which the release lane checks): it reaches
    nothing on the network. Each picture gets its width and height from its PNG header, so the
    page keeps its layout while the pictures load.
*/

#include "plugin/ParameterTable.h"
#include "presets/FactoryPresets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

/** A failure to report: one line on standard error and a non-zero exit. */
struct Failure
{
    std::string message;
};

using Fields = std::map<std::string, std::string>;

std::string escapeHtml (const std::string& text)
{
    static constexpr std::array<std::pair<char, const char*>, 5> entities { { { '&', "&amp;" }, { '<', "&lt;" }, { '>', "&gt;" }, { '"', "&quot;" }, { '\'', "&#39;" } } };
    std::string escaped;

    for (const auto c : text)
    {
        const auto entity = std::find_if (entities.begin(), entities.end(), [c] (const auto& e)
                                          { return e.first == c; });

        if (entity != entities.end())
            escaped += entity->second;
        else
            escaped += c;
    }

    return escaped;
}

/** A file name as a URL path segment: every byte but the unreserved ones as %XX. */
std::string encodeUrlSegment (const std::string& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;

    for (const auto c : text)
    {
        const auto byte = (unsigned char) c;
        const auto unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                                || byte == '-' || byte == '.' || byte == '_' || byte == '~';

        if (unreserved)
            encoded += c;
        else
            encoded += { '%', hex[byte >> 4], hex[byte & 15] };
    }

    return encoded;
}

std::string decodeUrlPath (const std::string& path)
{
    std::string decoded;

    for (size_t i = 0; i < path.size(); ++i)
    {
        if (path[i] == '%' && i + 2 < path.size() && std::isxdigit ((unsigned char) path[i + 1]) && std::isxdigit ((unsigned char) path[i + 2]))
        {
            decoded += (char) std::stoi (path.substr (i + 1, 2), nullptr, 16);
            i += 2;
        }
        else
        {
            decoded += path[i];
        }
    }

    return decoded;
}

std::string numberText (float value) { return glazewheel::presetValueText ((double) value); }

/** Where the lower half of a skewed knob's travel ends, as the plug-in's range maps it (a
    proportion p of the travel is minimum + (maximum - minimum) * p^(1 / skew)); nothing for a knob
    whose halfway point is the range's, to the parameter's 0.01 steps. */
std::string travelText (const glazewheel::ParameterRow& row)
{
    const auto minimum = (double) row.minimum, maximum = (double) row.maximum;
    const auto halfway = std::llround ((minimum + (maximum - minimum) * std::pow (0.5, 1.0 / (double) row.skew)) * 100.0);

    if (halfway == std::llround ((minimum + maximum) * 50.0))
        return {};

    return "The lower half of the knob's travel covers " + numberText (row.minimum) + " to "
           + glazewheel::presetValueText ((double) halfway / 100.0) + ".";
}

Fields pageFields (const std::string& version)
{
    Fields fields { { "version", version } };

    for (const auto& row : glazewheel::parameterTable)
    {
        const std::string id = row.id;
        fields[id + ".name"] = row.name;
        fields[id + ".minimum"] = numberText (row.minimum);
        fields[id + ".maximum"] = numberText (row.maximum);
        fields[id + ".default"] = numberText (row.defaultValue);
    }

    return fields;
}

std::vector<Fields> parameterRows()
{
    std::vector<Fields> rows;

    for (const auto& row : glazewheel::parameterTable)
        rows.push_back ({ { "name", row.name },
                          { "id", row.id },
                          { "minimum", numberText (row.minimum) },
                          { "maximum", numberText (row.maximum) },
                          { "default", numberText (row.defaultValue) },
                          { "travel", travelText (row) } });

    return rows;
}

std::vector<Fields> presetRows()
{
    std::vector<Fields> rows;

    for (const auto& preset : glazewheel::factoryPresets)
    {
        Fields fields { { "name", preset.name },
                        { "file", encodeUrlSegment (preset.name) },
                        { "anchor", "preset-" + glazewheel::presetSlug (preset.name) },
                        { "description", preset.description } };

        for (size_t i = 0; i < glazewheel::numParameters; ++i)
            fields[glazewheel::parameterTable[i].id] = glazewheel::presetValueText (preset.values[i]);

        rows.push_back (fields);
    }

    return rows;
}

/** The text with each {{field}} replaced by its escaped value: from the row's fields, else the
    page's. */
std::string fillFields (const std::string& text, const Fields& row, const Fields& page)
{
    std::string filled;
    size_t from = 0;

    for (auto open = text.find ("{{"); open != std::string::npos; open = text.find ("{{", from))
    {
        const auto close = text.find ("}}", open);

        if (close == std::string::npos)
            throw Failure { "the template has a {{ without its }}" };

        const auto name = text.substr (open + 2, close - open - 2);
        const auto* fields = row.count (name) != 0 ? &row : &page;
        const auto value = fields->find (name);

        if (value == fields->end())
            throw Failure { "the template names a field {{" + name + "}} that the page does not have" };

        filled += text.substr (from, open - from) + escapeHtml (value->second);
        from = close + 2;
    }

    return filled + text.substr (from);
}

/** The template with each block of a table repeated for its rows, and every field filled. */
std::string fillTemplate (const std::string& text, const Fields& page, const std::map<std::string, std::vector<Fields>>& tables)
{
    std::string filled;
    size_t from = 0;
    const std::string eachMark = "<!-- each ";

    for (auto open = text.find (eachMark); open != std::string::npos; open = text.find (eachMark, from))
    {
        const auto nameEnd = text.find (" -->", open);

        if (nameEnd == std::string::npos)
            throw Failure { "the template has a block without its name: " + text.substr (open, 40) };

        const auto name = text.substr (open + eachMark.size(), nameEnd - open - eachMark.size());
        const auto table = tables.find (name);

        if (table == tables.end())
            throw Failure { "the template repeats a block for '" + name + "', which is no table of the page" };

        const auto endMark = "<!-- end " + name + " -->";
        const auto blockStart = nameEnd + 4;
        const auto blockEnd = text.find (endMark, blockStart);

        if (blockEnd == std::string::npos)
            throw Failure { "the template's block for '" + name + "' has no " + endMark };

        filled += fillFields (text.substr (from, open - from), {}, page);

        for (const auto& row : table->second)
            filled += fillFields (text.substr (blockStart, blockEnd - blockStart), row, page);

        from = blockEnd + endMark.size();
    }

    return filled + fillFields (text.substr (from), {}, page);
}

std::string readWholeFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();

    if (! in.good() && ! in.eof())
        throw Failure { "cannot read " + path.string() };

    if (! fs::is_regular_file (path))
        throw Failure { path.string() + " is not a file" };

    return content.str();
}

/** The width and height in a PNG's header. */
std::array<unsigned long, 2> pngSize (const fs::path& path)
{
    const auto bytes = readWholeFile (path);
    const std::string signature = "\x89PNG\r\n\x1a\n";

    if (bytes.size() < 24 || bytes.compare (0, 8, signature) != 0 || bytes.compare (12, 4, "IHDR") != 0)
        throw Failure { path.string() + " is not a PNG picture" };

    const auto bigEndian = [&bytes] (size_t at)
    {
        unsigned long value = 0;

        for (size_t i = 0; i < 4; ++i)
            value = (value << 8) | (unsigned char) bytes[at + i];

        return value;
    };

    const std::array<unsigned long, 2> size { bigEndian (16), bigEndian (20) };

    if (size[0] == 0 || size[1] == 0)
        throw Failure { path.string() + " is a PNG picture without pixels" };

    return size;
}

struct Reference
{
    std::string attribute, value;
    size_t tagStart, tagEnd; // of the tag that holds it, the tag's '>' at tagEnd
};

/** Every src="..." and href="..." of the page (the template quotes its attributes with "). */
std::vector<Reference> referencesOf (const std::string& page)
{
    std::vector<Reference> references;

    for (auto tagStart = page.find ('<'); tagStart != std::string::npos; tagStart = page.find ('<', tagStart + 1))
    {
        if (page.compare (tagStart, 4, "<!--") == 0)
        {
            tagStart = page.find ("-->", tagStart);

            if (tagStart == std::string::npos)
                break;

            continue;
        }

        const auto tagEnd = page.find ('>', tagStart);

        if (tagEnd == std::string::npos)
            throw Failure { "the page has a tag without its end: " + page.substr (tagStart, 40) };

        const auto tag = page.substr (tagStart, tagEnd - tagStart);

        for (const std::string attribute : { "src", "href" })
        {
            const auto at = tag.find (" " + attribute + "=\"");

            if (at == std::string::npos)
                continue;

            const auto valueStart = at + attribute.size() + 3;
            const auto valueEnd = tag.find ('"', valueStart);

            if (valueEnd == std::string::npos)
                throw Failure { "the page has an attribute without its closing quote: " + tag };

            references.push_back ({ attribute, tag.substr (valueStart, valueEnd - valueStart), tagStart, tagEnd });
        }
    }

    return references;
}

/** A release file beside the site's folder: ../NAME, NAME a plain file name. */
bool isReleaseFile (const std::string& value)
{
    return value.rfind ("../", 0) == 0 && value.size() > 3 && value.find ('/', 3) == std::string::npos && value.find ('%') == std::string::npos;
}

/** The page with every picture's size, after checking that what it names is there, and that the
    site holds nothing more. */
std::string checkReferences (std::string page, const fs::path& site)
{
    std::set<std::string> named { "index.html" };
    std::vector<std::pair<size_t, std::string>> sizes; // where to insert, what

    for (const auto& reference : referencesOf (page))
    {
        const auto& value = reference.value;

        if ((value.size() > 1 && value[0] == '#') || isReleaseFile (value))
            continue;

        if (value.empty() || value[0] == '#' || value[0] == '/' || value.find (':') != std::string::npos || value.find ("..") != std::string::npos
            || value.find_first_of ("?\\ ") != std::string::npos)
            throw Failure { "the page names '" + value + "', which is neither a file of its own, a place on itself nor ../ and a release file's name" };

        const auto file = decodeUrlPath (value);

        if (! fs::is_regular_file (site / file))
            throw Failure { "the page names " + file + ", which " + site.string() + " does not hold" };

        named.insert (file);
        const auto tag = page.substr (reference.tagStart, reference.tagEnd - reference.tagStart);

        if (tag.rfind ("<img ", 0) == 0)
        {
            if (tag.find (" width=") != std::string::npos || tag.find (" height=") != std::string::npos)
                throw Failure { "the template gives a picture's size by hand, which the PNG states: " + tag };

            const auto size = pngSize (site / file);
            sizes.push_back ({ reference.tagEnd, " width=\"" + std::to_string (size[0]) + "\" height=\"" + std::to_string (size[1]) + "\"" });
        }
    }

    for (const auto& entry : fs::recursive_directory_iterator (site))
    {
        const auto relative = fs::relative (entry.path(), site).generic_string();

        if (! entry.is_directory() && named.count (relative) == 0)
            throw Failure { site.string() + " holds " + relative + ", which the page does not name" };
    }

    for (auto it = sizes.rbegin(); it != sizes.rend(); ++it)
        page.insert (it->first, it->second);

    return page;
}

void writeWholeFile (const fs::path& path, const std::string& content)
{
    auto partial = path;
    partial.replace_filename ("." + path.filename().string() + ".partial");

    {
        std::ofstream out (partial, std::ios::binary | std::ios::trunc);
        out << content;
        out.close();

        if (! out)
        {
            std::error_code ignored;
            fs::remove (partial, ignored);
            throw Failure { "cannot write " + partial.string() };
        }
    }

    std::error_code error;
    fs::rename (partial, path, error);

    if (error)
    {
        fs::remove (partial, error);
        throw Failure { "cannot put " + path.string() + " in place" };
    }
}

} // namespace

int main (int argc, char** argv)
{
    try
    {
        if (argc != 4)
            throw Failure { "usage: glazewheel-make-site TEMPLATE VERSION SITE (the top of tools/site/MakeSite.cpp says more)" };

        const fs::path site = argv[3];

        if (! fs::is_directory (site))
            throw Failure { site.string() + " is not a folder" };

        if (fs::exists (site / "index.html"))
            throw Failure { site.string() + " holds an index.html already; the page is written into a folder of its pictures and sounds alone" };

        const auto page = fillTemplate (readWholeFile (argv[1]), pageFields (argv[2]),
                                        { { "parameter", parameterRows() }, { "preset", presetRows() } });
        writeWholeFile (site / "index.html", checkReferences (page, site));
        return 0;
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "glazewheel-make-site: %s\n", failure.message.c_str());
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "glazewheel-make-site: %s\n", error.what());
    }

    return 1;
}
