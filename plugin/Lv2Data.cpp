/*
    Writes the LV2 bundle's own data beside what JUCE's helper writes, and has the bundle's
    manifest name it, so that JUCE's client stays as it is:

        glazewheel-lv2-data BUNDLE_FOLDER PLUGIN_URI

    glazewheel.ttl says what JUCE's data cannot: that the plug-in is a flanger (JUCE files every
    effect as a plain lv2:Plugin) and a DOAP project under its licence. It also describes the
    property of JUCE's that the factory presets (glazewheel-lv2-presets) use without a
    description, the state text. The parameters' control ports, with their units, are in JUCE's
    dsp.ttl (juce-client-patch/Lv2ControlPorts.h). Run after JUCE's helper, which writes
    manifest.ttl afresh each time.
*/

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace
{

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
           "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
           "\n"
           "<"
        << uri << ">\n"
                  "\ta lv2:FlangerPlugin , doap:Project ;\n"
                  "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> .\n";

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
