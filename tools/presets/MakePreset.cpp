/*
    glazewheel-make-preset: writes a VST3 preset file (.vstpreset) of a bundle's plug-in with its
    four parameters at the given values, as a host saves one; or every factory preset into a folder.

        glazewheel-make-preset BUNDLE OUTPUT.vstpreset --rate HZ --depth % --feedback % --mix %
        glazewheel-make-preset BUNDLE --factory FOLDER

    The bundle is loaded through its exported factory by the tests' VST3 host, which knows nothing
    of JUCE. The values are handed to the plug-in as a host hands typed text to it (the controller
    turns each into its normalised value) and delivered to the processor in a parameter block;
    the preset holds the component state that the processor then writes, under the component's
    class ID, written with the VST3 SDK's PresetFile. Before the file is written, the preset is
    loaded into a second instance, which must come back with exactly the values asked for.

    With --factory, each preset of the factory table (presets/FactoryPresets.h) becomes
    FOLDER/<its name>.vstpreset; any other file in FOLDER stays as it is (a user's own presets
    share the folder where hosts look). Files are written as all of Glazewheel's tools write
    theirs (tools/output/WholeFiles.h, docs/tools.md), the factory presets as one batch.
*/

#include "host/Vst3Host.h"
#include "plugin/ParameterTable.h"
#include "presets/FactoryPresets.h"
#include "tools/output/WholeFiles.h"

#include <public.sdk/source/vst/vstpresetfile.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

using namespace Steinberg;

/** A failure to report: one line on standard error and a non-zero exit. */
struct Failure
{
    std::string message;
};

const char* usage = "usage: glazewheel-make-preset BUNDLE OUTPUT.vstpreset --rate HZ --depth % --feedback % --mix %\n"
                    "       glazewheel-make-preset BUNDLE --factory FOLDER\n"
                    "Writes a VST3 preset of the bundle's plug-in with each parameter at the value given in\n"
                    "its own units (all four are needed, each one of the parameter's values). The file\n"
                    "appears only once every byte of it is written and synced to disk; on any failure the\n"
                    "tool exits non-zero and leaves no file.\n"
                    "With --factory, FOLDER gets every factory preset as <name>.vstpreset, each written whole\n"
                    "before any is put in place; other files in FOLDER stay as they are.\n";

/** The four values as typed, in the parameter table's order. */
using Values = std::array<std::string, glazewheel::numParameters>;

struct Request
{
    std::string bundle, output, factoryFolder;
    Values values;
};

std::string optionOf (size_t index) { return std::string ("--") + glazewheel::parameterTable[index].id; }

std::string parameterOptions()
{
    std::string options;

    for (size_t i = 0; i < glazewheel::numParameters; ++i)
        options += (i > 0 ? ", " : "") + optionOf (i);

    return options;
}

Request parseArguments (int argc, char** argv)
{
    Request request;
    std::vector<std::string> files;
    std::array<std::optional<std::string>, glazewheel::numParameters> values;
    std::optional<std::string> factoryFolder;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg.rfind ("--", 0) != 0 || arg.size() == 2)
        {
            files.push_back (arg);
            continue;
        }

        if (arg == "--factory")
        {
            if (factoryFolder.has_value())
                throw Failure { arg + " is given twice" };

            if (i + 1 >= argc)
                throw Failure { arg + " needs a folder" };

            factoryFolder = argv[++i];
            continue;
        }

        size_t index = 0;

        while (index < glazewheel::numParameters && arg != optionOf (index))
            ++index;

        if (index == glazewheel::numParameters)
            throw Failure { "unknown option " + arg + "; the plug-in's parameters are " + parameterOptions() };

        if (values[index].has_value())
            throw Failure { arg + " is given twice" };

        if (i + 1 >= argc)
            throw Failure { arg + " needs a value" };

        values[index] = argv[++i];
    }

    if (factoryFolder.has_value())
    {
        for (size_t i = 0; i < glazewheel::numParameters; ++i)
            if (values[i].has_value())
                throw Failure { "--factory takes the factory presets' own values, not " + optionOf (i) };

        if (files.size() != 1)
            throw Failure { std::string ("expected a bundle and --factory FOLDER\n") + usage };

        request.bundle = files[0];
        request.factoryFolder = *factoryFolder;
        return request;
    }

    for (size_t i = 0; i < glazewheel::numParameters; ++i)
    {
        if (! values[i].has_value())
            throw Failure { "a preset sets every parameter: " + optionOf (i) + " is missing\n" + usage };

        request.values[i] = *values[i];
    }

    if (files.size() != 2)
        throw Failure { std::string ("expected a bundle and an output file\n") + usage };

    request.bundle = files[0];
    request.output = files[1];
    return request;
}

double parseNumber (const std::string& option, const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const auto value = std::strtod (text.c_str(), &end);

    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || ! std::isfinite (value))
        throw Failure { option + " needs a number, not \"" + text + "\"" };

    return value;
}

//==============================================================================
/** The module inside a bundle folder (Name.vst3/Contents/x86_64-linux/Name.so), or the path itself
    when it names a file. */
std::string moduleOf (const std::string& bundle)
{
    struct stat info = {};

    if (stat (bundle.c_str(), &info) != 0)
        throw Failure { "no bundle " + bundle };

    if (! S_ISDIR (info.st_mode))
        return bundle;

    // "Name.vst3/", "Name.vst3/Contents/x86_64-linux/../..": the folder's own name.
    auto folder = std::filesystem::path (bundle).lexically_normal().string();

    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();

    const auto slash = folder.rfind ('/');
    auto name = slash == std::string::npos ? folder : folder.substr (slash + 1);
    const std::string suffix = ".vst3";

    if (name.size() > suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize (name.size() - suffix.size());

    return folder + "/Contents/x86_64-linux/" + name + ".so";
}

std::vector<Vst::TChar> toTChars (const std::string& ascii)
{
    std::vector<Vst::TChar> text (ascii.begin(), ascii.end());
    text.push_back (0);
    return text;
}

/** The plug-in's own text for a normalised value of a parameter: its value in its own units. */
std::string textOf (Vst::IEditController& controller, size_t index, double normalised)
{
    Vst::String128 text {};

    if (controller.getParamStringByValue (glazewheel::vst3ParameterIds[index], normalised, text) != kResultOk)
        throw Failure { std::string ("the plug-in gives no text for ") + glazewheel::parameterTable[index].name };

    return host::toUtf8 (text);
}

/** An instance of the plug-in, set up and started as a host starts one. */
std::unique_ptr<host::Instance> startInstance (IPluginFactory& factory, host::HostApplication& hostApp)
{
    auto instance = std::make_unique<host::Instance> (factory, hostApp);

    if (! instance->isValid())
        throw Failure { "the plug-in's component and controller cannot be created" };

    if (instance->setup (48000.0, 512) != kResultOk || instance->start() != kResultOk)
        throw Failure { "the plug-in cannot be set up to process" };

    return instance;
}

/** The preset file's bytes: the component state of an instance given the requested values. */
std::vector<uint8> makePreset (IPluginFactory& factory, host::HostApplication& hostApp, const TUID componentId,
                               const Values& values)
{
    auto instance = startInstance (factory, hostApp);
    host::ParameterChanges changes;

    for (size_t i = 0; i < glazewheel::numParameters; ++i)
    {
        const auto id = glazewheel::vst3ParameterIds[i];
        const auto option = optionOf (i);
        const auto value = parseNumber (option, values[i]);
        const auto lowest = textOf (*instance->controller, i, 0.0);
        const auto highest = textOf (*instance->controller, i, 1.0);

        if (value < parseNumber (option, lowest) - 1.0e-9 || value > parseNumber (option, highest) + 1.0e-9)
            throw Failure { option + " " + values[i] + " is outside the range of " + glazewheel::parameterTable[i].name
                            + ", " + lowest + " to " + highest };

        // As a host hands over text that its user typed: the plug-in makes the normalised value.
        Vst::ParamValue normalised = 0.0;

        if (instance->controller->getParamValueByString (id, toTChars (values[i]).data(), normalised) != kResultOk)
            throw Failure { "the plug-in takes no text for " + option };

        instance->controller->setParamNormalized (id, normalised);
        changes.add (id, 0, normalised);
    }

    if (instance->flushParameters (changes) != kResultOk)
        throw Failure { "the plug-in's processor refused the parameter values" };

    host::MemoryStream preset;

    if (! Vst::PresetFile::savePreset (&preset, FUID::fromTUID (componentId), instance->component.get()))
        throw Failure { "the plug-in's component state cannot be written as a preset" };

    return preset.bytes;
}

/** Loads the preset into a fresh instance, as a host loads one, and throws unless every parameter
    comes back at the requested value. */
void checkPreset (IPluginFactory& factory, host::HostApplication& hostApp, const TUID componentId,
                  const Values& values, const std::vector<uint8>& bytes)
{
    auto instance = startInstance (factory, hostApp);
    host::MemoryStream preset (bytes);

    if (! Vst::PresetFile::loadPreset (&preset, FUID::fromTUID (componentId), instance->component.get(), instance->controller.get()))
        throw Failure { "the written preset does not load into the plug-in" };

    for (size_t i = 0; i < glazewheel::numParameters; ++i)
    {
        const auto option = optionOf (i);
        const auto restored = textOf (*instance->controller, i, instance->normalised (glazewheel::vst3ParameterIds[i]));

        if (std::abs (parseNumber (option, restored) - parseNumber (option, values[i])) > 1.0e-9)
            throw Failure { option + " " + values[i] + " is not one of the values of " + glazewheel::parameterTable[i].name
                            + ": the preset would hold " + restored };
    }
}

//==============================================================================
/** The folder that --factory names, or a refusal: something else is there, or the folder it goes
    into is missing; and each factory preset's place in it. Checked before any preset is made,
    and again when they are written. */
void checkFactoryFolder (const std::string& folder)
{
    if (WholeFiles::checkFolder (folder))
    {
        for (const auto& preset : glazewheel::factoryPresets)
            WholeFiles::placeOf (folder + "/" + preset.name + ".vstpreset");

        return;
    }

    auto target = std::filesystem::path (folder).lexically_normal();

    if (! target.has_filename())
        target = target.parent_path();

    const auto parent = target.parent_path().empty() ? std::string (".") : target.parent_path().string();

    if (! WholeFiles::checkFolder (parent))
        throw Failure { "cannot write the presets into " + folder + ": there is no folder " + parent };
}

/** Writes the files, each whole, and puts them in place together, or leaves every place as it was. */
void writeFiles (const std::vector<std::pair<std::string, std::vector<uint8>>>& files)
{
    WholeFiles::Batch batch;

    for (const auto& file : files)
        batch.add (file.first);

    for (size_t i = 0; i < files.size(); ++i)
        batch.write (i, files[i].second.data(), files[i].second.size());

    batch.commit();
}

/** Every factory preset, as the file it is written to and its bytes. */
std::vector<std::pair<std::string, std::vector<uint8>>> makeFactoryPresets (IPluginFactory& factory, host::HostApplication& hostApp,
                                                                            const TUID componentId)
{
    std::vector<std::pair<std::string, std::vector<uint8>>> files;

    for (const auto& preset : glazewheel::factoryPresets)
    {
        try
        {
            Values values;

            for (size_t i = 0; i < glazewheel::numParameters; ++i)
                values[i] = glazewheel::presetValueText (preset.values[i]);

            auto bytes = makePreset (factory, hostApp, componentId, values);
            checkPreset (factory, hostApp, componentId, values, bytes);
            files.emplace_back (std::string (preset.name) + ".vstpreset", std::move (bytes));
        }
        catch (const Failure& failure)
        {
            throw Failure { std::string ("the factory preset \"") + preset.name + "\": " + failure.message };
        }
    }

    return files;
}

} // namespace

//==============================================================================
int main (int argc, char** argv)
{
    try
    {
        // Before the module starts a thread: an interruption removes the partial files.
        WholeFiles::holdInterruptions ("glazewheel-make-preset");

        if (argc == 2 && (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0))
        {
            std::fputs (usage, stdout);
            return std::fflush (stdout) == 0 ? 0 : 1;
        }

        const auto request = parseArguments (argc, argv);
        std::vector<std::pair<std::string, std::vector<uint8>>> files;

        if (! request.factoryFolder.empty())
            checkFactoryFolder (request.factoryFolder);
        else
            WholeFiles::placeOf (request.output);

        {
            const host::Module module (moduleOf (request.bundle));

            if (! module.isLoaded())
                throw Failure { "cannot load the plug-in in " + request.bundle + ": " + module.error() };

            host::HostApplication hostApp;
            const auto factory = host::openFactory (module, hostApp);
            TUID componentId {};

            if (! factory || ! host::findClassId (*factory, kVstAudioEffectClass, componentId))
                throw Failure { request.bundle + " has no VST3 audio effect" };

            if (! request.factoryFolder.empty())
            {
                for (auto& [name, bytes] : makeFactoryPresets (*factory, hostApp, componentId))
                    files.emplace_back (request.factoryFolder + "/" + name, std::move (bytes));
            }
            else
            {
                auto bytes = makePreset (*factory, hostApp, componentId, request.values);
                checkPreset (*factory, hostApp, componentId, request.values, bytes);
                files.emplace_back (request.output, std::move (bytes));
            }
        }

        if (! request.factoryFolder.empty())
            WholeFiles::makeFolder (request.factoryFolder);

        writeFiles (files);
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "glazewheel-make-preset: %s\n", failure.message.c_str());
        return 1;
    }
    catch (const WholeFiles::Failure& failure)
    {
        std::fprintf (stderr, "glazewheel-make-preset: %s\n", failure.message.c_str());
        return 1;
    }

    return 0;
}
