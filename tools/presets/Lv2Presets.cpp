/*
    glazewheel-lv2-presets: writes the factory presets (presets/FactoryPresets.h) into a built LV2
    bundle as LV2 presets, as a host saves them, and names them in the bundle's manifest:

        glazewheel-lv2-presets BUNDLE_FOLDER PLUGIN_URI

    The bundle is loaded through lilv, as Linux hosts load it, with the project's LV2 host
    (host/Lv2Host.h), which knows nothing of JUCE. For each preset an instance is given the four
    values as a host sets them, on the parameters' control ports before a run, and lilv saves its
    state: the plug-in's own state beside the four ports' values, and no bypass value
    (docs/plugin.md, "Presets as files", says why). Each state must hold the preset's values, and
    a second instance it is restored into must take the same ports' values and save the same state
    again, before anything is written. The presets go into presets.ttl; manifest.ttl, which JUCE's
    helper writes afresh on every build, gets a line for each. Run after the data step
    (glazewheel-lv2-data).
*/

#include "host/JuceBase64.h"
#include "host/Lv2Host.h"
#include "presets/FactoryPresets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

struct Failure
{
    std::string message;
};

/** The URI of a factory preset: the plug-in's, then ":presets/" and the name in lower case with
    hyphens ("...:presets/glacier-jet"). Sessions may store it: it stays as long as the name does. */
std::string presetUri (const std::string& pluginUri, const glazewheel::FactoryPreset& preset)
{
    return pluginUri + ":presets/" + glazewheel::presetSlug (preset.name);
}

/** Throws unless the state that the plug-in saved gives each parameter the preset's value: its
    text (JUCE's form of the state blob) holds the state document, whose PARAM elements carry the
    values as the plug-in's floats. */
void checkValues (const lv2host::StateProperties& saved, const std::string& pluginUri, const glazewheel::FactoryPreset& preset)
{
    const auto property = saved.find (pluginUri + ":StateString");

    if (property == saved.end() || property->second.value.empty())
        throw Failure { "the plug-in saved no state text" };

    const auto& text = property->second.value;
    const auto blob = lv2host::fromJuceBase64 (std::string (text.begin(), text.end() - 1)); // less its zero
    const auto document = blob ? std::string (blob->begin(), blob->end()) : std::string();

    for (size_t i = 0; i < glazewheel::numParameters; ++i)
    {
        const auto key = std::string ("id=\"") + glazewheel::parameterTable[i].id + "\" value=\"";
        const auto at = document.find (key);
        const auto value = at == std::string::npos ? NAN : std::strtod (document.c_str() + at + key.size(), nullptr);

        if (! (std::abs (value - preset.values[i]) < 1.0e-5))
            throw Failure { std::string ("the plug-in's state does not give ") + glazewheel::parameterTable[i].name + " the value "
                            + glazewheel::presetValueText (preset.values[i]) };
    }
}

/** Two instances of the plug-in, as a host makes them: one is given each preset's values and saves
    its state, the other restores that state, and must save it again. Every preset sets all four
    values, so the instances serve one preset after another. */
class PresetSaver
{
public:
    PresetSaver (lv2host::World& world, lv2host::UridMap& urids, const LilvPlugin* plugin, const std::string& uri)
        : pluginUri (uri), maker (world, urids, plugin, sampleRate, block), checker (world, urids, plugin, sampleRate, block)
    {
        if (! maker.isValid() || ! checker.isValid())
            throw Failure { "the plug-in cannot be instantiated" };

        maker.activate();
    }

    ~PresetSaver() { maker.deactivate(); }

    /** The preset's state as lilv serialises it, checked for its values and in the other instance. */
    std::string save (const glazewheel::FactoryPreset& preset)
    {
        for (size_t i = 0; i < glazewheel::numParameters; ++i)
            control (maker, glazewheel::parameterTable[i].id) = (float) preset.values[i];

        maker.run (block);
        const auto saved = maker.save();
        const auto turtle = maker.saveLilvState (presetUri (pluginUri, preset), preset.name, lv2host::Instance::PortValues::controls);

        if (turtle.empty())
            throw Failure { "the plug-in saves no state" };

        checkValues (saved, pluginUri, preset);

        if (! checker.restoreLilvState (turtle) || checker.save() != saved || checker.controls != maker.controls)
            throw Failure { "the saved state and port values do not come back in a second instance" };

        return turtle;
    }

private:
    /** The instance's control port of a parameter. */
    static float& control (lv2host::Instance& instance, const char* id)
    {
        const auto port = instance.controls.find (id);

        if (port == instance.controls.end())
            throw Failure { std::string ("the plug-in has no control port ") + id };

        return port->second;
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr std::uint32_t block = 64;
    const std::string pluginUri;
    lv2host::Instance maker, checker;
};

void writeFile (const std::string& path, const std::string& text, std::ios::openmode mode)
{
    std::ofstream out (path, std::ios::binary | mode);
    out << text;
    out.close();

    if (! out.good())
        throw Failure { "cannot write " + path };
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    if (! in.good() && ! in.eof())
        throw Failure { "cannot read " + path };

    return text;
}

void writePresets (const std::string& bundle, const std::string& pluginUri)
{
    const auto folder = std::filesystem::absolute (bundle).lexically_normal();
    lv2host::World world ((folder.has_filename() ? folder : folder.parent_path()).parent_path().string());
    lv2host::UridMap urids;
    const auto* plugin = world.plugin (pluginUri);

    if (plugin == nullptr)
        throw Failure { "lilv finds no " + pluginUri + " in " + bundle };

    // lilv writes a state with the prefixes of its own world, and declares none of them.
    std::string presets = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                          "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                          "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                          "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                          "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                          "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                          "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
                          "\n";
    std::string manifestLines;
    PresetSaver saver (world, urids, plugin, pluginUri);

    for (const auto& preset : glazewheel::factoryPresets)
    {
        const auto uri = presetUri (pluginUri, preset);

        try
        {
            presets += saver.save (preset);
        }
        catch (const Failure& failure)
        {
            throw Failure { std::string ("the factory preset \"") + preset.name + "\": " + failure.message };
        }

        manifestLines += "\n<" + uri + ">\n"
                         + "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                         + "\t<http://lv2plug.in/ns/lv2core#appliesTo> <" + pluginUri + "> ;\n"
                         + "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <presets.ttl> .\n";
    }

    const auto manifestPath = (folder / "manifest.ttl").string();
    const auto manifest = readFile (manifestPath);

    if (manifest.find ("<" + pluginUri + ">") == std::string::npos)
        throw Failure { manifestPath + " does not describe " + pluginUri };

    writeFile ((folder / "presets.ttl").string(), presets, std::ios::trunc);

    if (manifest.find (manifestLines) == std::string::npos)
        writeFile (manifestPath, manifestLines, std::ios::app);
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s BUNDLE_FOLDER PLUGIN_URI\n", argv[0]);
        return 2;
    }

    try
    {
        writePresets (argv[1], argv[2]);
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "glazewheel-lv2-presets: %s\n", failure.message.c_str());
        return 1;
    }

    return 0;
}
