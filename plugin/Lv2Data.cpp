/*
    Writes the LV2 bundle's own data beside what JUCE's helper writes, and has the bundle's
    manifest name it, so that JUCE's client stays as it is:

        glazewheel-lv2-data BUNDLE_FOLDER PLUGIN_URI

    glazewheel.ttl says what JUCE's data cannot: that the plug-in is a flanger (JUCE files every
    effect as a plain lv2:Plugin) and a DOAP project under its licence, and each parameter's unit,
    taken from the parameter table's names ("Rate (Hz)", "Depth (%)"). It also describes the two
    properties of JUCE's that the bundle's presets use without a description: the programme index
    in JUCE's preset, and the state text in the factory presets (glazewheel-lv2-presets). Run
    after JUCE's helper, which writes manifest.ttl afresh each time.
*/

#include "plugin/ParameterTable.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace
{

/** The LV2 unit of a parameter, from the unit its name ends with; empty if it names none we know. */
std::string_view unitOf (std::string_view name)
{
    constexpr std::pair<std::string_view, std::string_view> units[] { { " (Hz)", "units:hz" }, { " (%)", "units:pc" } };

    for (const auto& [suffix, unit] : units)
        if (name.size() > suffix.size() && name.substr (name.size() - suffix.size()) == suffix)
            return unit;

    return {};
}

bool fail (const std::string& message)
{
    std::fprintf (stderr, "glazewheel-lv2-data: %s\n", message.c_str());
    return false;
}

bool writeData (const std::string& path, const std::string& uri)
{
    std::ostringstream ttl;
    ttl << "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
           "\n"
           "<"
        << uri << ">\n"
                  "\ta lv2:FlangerPlugin , doap:Project ;\n"
                  "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> .\n";

    for (const auto& row : glazewheel::parameterTable)
    {
        const auto unit = unitOf (row.name);

        if (unit.empty())
            return fail (std::string ("the parameter ") + row.id + " names no unit known here: " + row.name);

        ttl << "\n<" << uri << ":" << row.id << ">\n\tunits:unit " << unit << " .\n";
    }

    ttl << "\n<" << uri << ":Program>\n"
                           "\ta rdf:Property ;\n"
                           "\trdfs:label \"programme\" ;\n"
                           "\trdfs:comment \"The index of the programme that a preset selects.\" ;\n"
                           "\trdfs:range xsd:int .\n";

    ttl << "\n<" << uri << ":StateString>\n"
                           "\ta rdf:Property ;\n"
                           "\trdfs:label \"state\" ;\n"
                           "\trdfs:comment \"The plug-in's state document, in JUCE's text form of bytes.\" ;\n"
                           "\trdfs:range xsd:string .\n";

    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << ttl.str();
    out.close();
    return out.good() || fail ("cannot write " + path);
}

/** Adds the data file to the manifest's description of the plug-in, unless it is there already. */
bool nameInManifest (const std::string& path, const std::string& uri)
{
    std::ifstream in (path, std::ios::binary);
    const std::string manifest ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    if (! in.good() && ! in.eof())
        return fail ("cannot read " + path);

    if (manifest.find ("<" + uri + ">") == std::string::npos)
        return fail (path + " does not describe " + uri);

    const auto statement = "\n<" + uri + "> <http://www.w3.org/2000/01/rdf-schema#seeAlso> <glazewheel.ttl> .\n";

    if (manifest.find (statement) != std::string::npos)
        return true;

    std::ofstream out (path, std::ios::binary | std::ios::app);
    out << statement;
    out.close();
    return out.good() || fail ("cannot write " + path);
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s BUNDLE_FOLDER PLUGIN_URI\n", argv[0]);
        return 2;
    }

    const std::string bundle = argv[1], uri = argv[2];
    return writeData (bundle + "/glazewheel.ttl", uri) && nameInManifest (bundle + "/manifest.ttl", uri) ? 0 : 1;
}
