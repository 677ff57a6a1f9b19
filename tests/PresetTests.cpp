// glazewheel-make-preset, run as a user runs it on the built module: the file it writes is a VST3
// preset that the SDK's PresetFile reads, under the component's class ID, whose component state
// restores the requested values exactly through the loaded module; and what it cannot write it
// refuses in one line, leaving no file. The factory presets that the build wrote with it are
// checked the same way against their table (presets/FactoryPresets.h), whose names must be file
// names on every system and labels that hosts keep, and which the README shows as it is.
// Expected values come from the plug-in's documentation and the factory table.

#include "presets/FactoryPresets.h"
#include "support/ModuleFixture.h"

#include <public.sdk/source/vst/vstpresetfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace host;

namespace
{

std::string presetTool, factoryFolder, readme; // set from the command line

constexpr const char* componentIdText = "ABCDEF019182FAEB516C666E477A7768";

struct ParameterFacts
{
    const char* option;
    Vst::ParamID id;
    double minimum, maximum, skew;
};

const ParameterFacts parameters[] {
    { "--rate", 0x00354CE0, 0.05, 5.0, 0.5 },
    { "--depth", 0x05B0CAC3, 0.0, 100.0, 1.0 },
    { "--feedback", 0x7495EB85, -90.0, 90.0, 1.0 },
    { "--mix", 0x0001A65C, 0.0, 100.0, 1.0 },
};

std::string shellQuoted (const std::string& text)
{
    std::string result = "'";

    for (const auto c : text)
        result += c == '\'' ? std::string ("'\\''") : std::string (1, c);

    return result + "'";
}

std::vector<uint8> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

struct PresetToolTest : ModuleFixture
{
    std::string folder;

    void SetUp() override
    {
        ModuleFixture::SetUp();
        std::string pattern = testing::TempDir() + "glazewheel-presets-XXXXXX";
        ASSERT_NE (mkdtemp (pattern.data()), nullptr);
        folder = pattern;
    }

    void TearDown() override { ASSERT_EQ (std::system (("rm -rf " + shellQuoted (folder)).c_str()), 0); }

    struct Run
    {
        int exitCode;
        std::string errors;
    };

    /** Runs the tool with these arguments after the module's path (or another way to name the
        bundle), as a user does. */
    Run runTool (const std::vector<std::string>& arguments, const std::string& bundle = bundleBinary)
    {
        std::string command = shellQuoted (presetTool) + " " + shellQuoted (bundle);

        for (const auto& argument : arguments)
            command += " " + shellQuoted (argument);

        const auto errorsFile = folder + "/errors.txt";
        const auto status = std::system ((command + " 2>" + shellQuoted (errorsFile)).c_str());
        const auto errors = readFile (errorsFile);
        std::remove (errorsFile.c_str());
        return { WIFEXITED (status) ? WEXITSTATUS (status) : -1, std::string (errors.begin(), errors.end()) };
    }

    /** The folder's files other than the tool's errors. */
    std::vector<std::string> filesInFolder()
    {
        std::vector<std::string> names;
        const auto listing = folder + "/listing.txt";
        EXPECT_EQ (std::system (("ls -A " + shellQuoted (folder) + " >" + shellQuoted (listing)).c_str()), 0);
        std::ifstream in (listing);

        for (std::string name; std::getline (in, name);)
            if (name != "listing.txt")
                names.push_back (name);

        std::remove (listing.c_str());
        return names;
    }
};

int32 readInt32 (const std::vector<uint8>& bytes, size_t at)
{
    uint32 value = 0;

    for (size_t i = 0; i < 4; ++i)
        value |= (uint32) bytes[at + i] << (8 * i);

    return (int32) value;
}

int64 readInt64 (const std::vector<uint8>& bytes, size_t at)
{
    uint64 value = 0;

    for (size_t i = 0; i < 8; ++i)
        value |= (uint64) bytes[at + i] << (8 * i);

    return (int64) value;
}

/** Checks a preset file as a host reads it: the layout by hand, the SDK's reader, and the values
    that its component state gives the loaded module. */
void expectPresetRestores (IPluginFactory& factory, HostApplication& hostApp, const std::vector<uint8>& bytes,
                           const std::array<double, 4>& values)
{
    FUID componentId;
    ASSERT_TRUE (componentId.fromString (componentIdText));

    // The layout by hand: 'VST3', version 1, the component's ID in ASCII, the chunk list's offset.
    ASSERT_GT (bytes.size(), 48u);
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "VST3");
    EXPECT_EQ (readInt32 (bytes, 4), 1);
    EXPECT_EQ (std::string (bytes.begin() + 8, bytes.begin() + 40), componentIdText);
    const auto listOffset = readInt64 (bytes, 40);
    ASSERT_GT (listOffset, 48);
    ASSERT_LE ((size_t) listOffset + 8, bytes.size());
    EXPECT_EQ (std::string (bytes.begin() + listOffset, bytes.begin() + listOffset + 4), "List");

    // The SDK's reader: one chunk, the component state, of the class ID given.
    MemoryStream stream (bytes);
    Vst::PresetFile reader (&stream);
    ASSERT_TRUE (reader.readChunkList());
    EXPECT_EQ (reader.getClassID(), componentId);
    EXPECT_EQ (reader.getEntryCount(), 1);
    const auto* entry = reader.getEntry (Vst::kComponentState);
    ASSERT_NE (entry, nullptr);
    ASSERT_LE ((size_t) (entry->offset + entry->size), bytes.size());
    const std::string state (bytes.begin() + entry->offset, bytes.begin() + entry->offset + entry->size);
    EXPECT_EQ (state.substr (0, 4), "VC2!");
    EXPECT_EQ (state.substr (state.size() - 15), "JUCEPrivateData");

    // Loaded as a host loads a preset: the component's state, then the controller's.
    Instance instance (factory, hostApp);
    ASSERT_TRUE (instance.isValid());
    stream.position = 0;
    ASSERT_TRUE (Vst::PresetFile::loadPreset (&stream, componentId, instance.component.get(), instance.controller.get()));

    for (size_t i = 0; i < 4; ++i)
    {
        const auto& p = parameters[i];
        const auto normalised = instance.normalised (p.id);
        EXPECT_NEAR (normalised, std::pow ((values[i] - p.minimum) / (p.maximum - p.minimum), p.skew), 1.0e-6) << p.option;

        Vst::String128 text {};
        ASSERT_EQ (instance.controller->getParamStringByValue (p.id, normalised, text), kResultOk);
        char expected[32];
        std::snprintf (expected, sizeof (expected), "%.2f", values[i]);
        EXPECT_EQ (toUtf8 (text), expected) << p.option;
    }
}

TEST_F (PresetToolTest, WritesAPresetThatRestoresTheValuesExactly)
{
    // The ends of every range, and values between the ends on the 0.01 grid.
    const std::vector<std::array<const char*, 4>> cases {
        { "0.05", "0", "-90", "0" },
        { "5", "100", "90", "100" },
        { "1.29", "33.33", "-12.34", "66.67" },
        { "0.28", "75", "48", "50" },
    };

    for (const auto& values : cases)
    {
        SCOPED_TRACE (std::string ("rate ") + values[0] + ", depth " + values[1] + ", feedback " + values[2] + ", mix " + values[3]);
        const auto path = folder + "/Some Preset.vstpreset";
        std::vector<std::string> arguments { path };
        std::array<double, 4> numbers {};

        for (size_t i = 0; i < 4; ++i)
        {
            arguments.insert (arguments.end(), { parameters[i].option, values[i] });
            numbers[i] = std::strtod (values[i], nullptr);
        }

        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_EQ (run.errors, "");
        expectPresetRestores (*factory, hostApp, readFile (path), numbers);
    }

    // The bundle named by its folder as CMake's TARGET_FILE_DIR gives it, through its module's.
    const auto bundle = std::filesystem::path (bundleBinary).parent_path().string() + "/../..";
    const auto path = folder + "/Named.vstpreset";
    const auto run = runTool ({ path, "--rate", "1", "--depth", "30", "--feedback", "0", "--mix", "50" }, bundle);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    expectPresetRestores (*factory, hostApp, readFile (path), { 1.0, 30.0, 0.0, 50.0 });
}

TEST_F (PresetToolTest, RefusesWhatItCannotWriteAndLeavesNoFile)
{
    struct Case
    {
        std::vector<std::string> values;
        const char* says;
    };

    const std::vector<Case> cases {
        { { "--rate", "7", "--depth", "30", "--feedback", "0", "--mix", "50" }, "--rate 7 is outside the range of Rate (Hz), 0.05 to 5.00" },
        { { "--rate", "1", "--depth", "-1", "--feedback", "0", "--mix", "50" }, "--depth -1 is outside the range of Depth (%), 0.00 to 100.00" },
        { { "--rate", "1", "--depth", "30", "--feedback", "0", "--mix", "50.005" }, "--mix 50.005 is not one of the values of Mix (%)" },
        { { "--rate", "1", "--depth", "loud", "--feedback", "0", "--mix", "50" }, "--depth needs a number, not \"loud\"" },
        { { "--rate", "1", "--depth", "nan", "--feedback", "0", "--mix", "50" }, "--depth needs a number, not \"nan\"" },
        { { "--rate", "1", "--depth", "30", "--mix", "50" }, "--feedback is missing" },
        { { "--rate", "1", "--rate", "2", "--depth", "30", "--feedback", "0", "--mix", "50" }, "--rate is given twice" },
        { { "--rate", "1", "--depth", "30", "--feedback", "0", "--mix", "50", "--wet", "1" }, "unknown option --wet; the plug-in's parameters are --rate, --depth, --feedback, --mix" },
        { { "--rate", "1", "--depth", "30", "--feedback", "0", "--mix" }, "--mix needs a value" },
    };

    const auto path = folder + "/Preset.vstpreset";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.says);

        // An earlier file of that name stays as it was.
        std::ofstream (path) << "earlier";
        auto arguments = c.values;
        arguments.insert (arguments.begin(), path);
        const auto run = runTool (arguments);

        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.errors.rfind ("glazewheel-make-preset: ", 0), 0u) << run.errors;
        EXPECT_NE (run.errors.find (c.says), std::string::npos) << run.errors;
        const auto left = readFile (path);
        EXPECT_EQ (std::string (left.begin(), left.end()), "earlier");
        EXPECT_EQ (filesInFolder(), std::vector<std::string> { "Preset.vstpreset" });
    }

    // Where the preset cannot go: a folder, a FIFO, a device (the system's /dev/null, reached here
    // only through a link), a folder that does not exist. Each is left as it is.
    ASSERT_EQ (mkfifo ((folder + "/fifo").c_str(), 0644), 0);
    std::filesystem::create_symlink ("/dev/null", folder + "/null.vstpreset");
    const std::vector<std::pair<std::string, std::string>> places {
        { folder, "cannot write " + folder + ": it is a folder, not a file; left as it is" },
        { folder + "/fifo", "cannot write " + folder + "/fifo: it is a FIFO, not a file; left as it is" },
        { folder + "/null.vstpreset", "cannot write " + folder + "/null.vstpreset (a link to /dev/null): it is a device, not a file; left as it is" },
        { folder + "/missing/Preset.vstpreset", "cannot write " + folder + "/missing/Preset.vstpreset: No such file or directory" },
    };

    for (const auto& [place, says] : places)
    {
        SCOPED_TRACE (place);
        const auto run = runTool ({ place, "--rate", "1", "--depth", "30", "--feedback", "0", "--mix", "50" });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.errors, "glazewheel-make-preset: " + says + "\n");
        EXPECT_EQ (filesInFolder(), (std::vector<std::string> { "Preset.vstpreset", "fifo", "null.vstpreset" }));
        EXPECT_TRUE (std::filesystem::is_fifo (folder + "/fifo"));
        EXPECT_TRUE (std::filesystem::is_character_file (folder + "/null.vstpreset"));
    }

    // A link to a file: the file it leads to takes the preset, and the link stays.
    std::filesystem::create_symlink ("Preset.vstpreset", folder + "/Link.vstpreset");
    const auto run = runTool ({ folder + "/Link.vstpreset", "--rate", "1", "--depth", "30", "--feedback", "0", "--mix", "50" });
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (std::filesystem::is_symlink (folder + "/Link.vstpreset"));
    expectPresetRestores (*factory, hostApp, readFile (path), { 1.0, 30.0, 0.0, 50.0 });
    EXPECT_EQ (filesInFolder(), (std::vector<std::string> { "Link.vstpreset", "Preset.vstpreset", "fifo", "null.vstpreset" }));
}

//==============================================================================
/** The file names in a folder, hidden ones too, sorted. */
std::vector<std::string> namesIn (const std::string& path)
{
    std::vector<std::string> names;
    std::error_code error;

    for (const auto& entry : std::filesystem::directory_iterator (path, error))
        names.push_back (entry.path().filename().string());

    std::sort (names.begin(), names.end());
    return names;
}

std::vector<std::string> factoryFileNames()
{
    std::vector<std::string> names;

    for (const auto& preset : glazewheel::factoryPresets)
        names.push_back (std::string (preset.name) + ".vstpreset");

    std::sort (names.begin(), names.end());
    return names;
}

TEST (FactoryPresets, NamesAreFileNamesEverywhereAndLabelsThatHostsKeep)
{
    EXPECT_GE (glazewheel::factoryPresets.size(), 8u);

    // A host lists a VST3 preset by its file name up to the last dot; Windows refuses these
    // characters, a trailing dot or space, and its device names, and folds case; Ardour turns the
    // characters into '_' and cannot load a label with ':'; a leading dot hides a file.
    const std::string refused = "<>:\"/\\|?*";
    const std::set<std::string> deviceNames { "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                              "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    std::set<std::string> folded, slugs;

    for (const auto& preset : glazewheel::factoryPresets)
    {
        const std::string name = preset.name;
        SCOPED_TRACE (name);
        ASSERT_FALSE (name.empty());
        EXPECT_LE (name.size(), 32u);
        EXPECT_TRUE (std::all_of (name.begin(), name.end(), [] (char c)
                                  { return c >= 0x20 && c < 0x7f; }))
            << "printable ASCII only";
        EXPECT_EQ (name.find_first_of (refused), std::string::npos);
        EXPECT_NE (name.front(), '.');
        EXPECT_NE (name.front(), ' ');
        EXPECT_NE (name.back(), '.');
        EXPECT_NE (name.back(), ' ');

        std::string upper;
        std::transform (name.begin(), name.end(), std::back_inserter (upper), [] (char c)
                        { return (char) std::toupper ((unsigned char) c); });
        EXPECT_EQ (deviceNames.count (upper), 0u);
        EXPECT_TRUE (folded.insert (upper).second) << "two presets whose names differ only in case";

        const auto slug = glazewheel::presetSlug (name);
        EXPECT_FALSE (slug.empty());
        EXPECT_TRUE (slugs.insert (slug).second) << "two presets with one LV2 URI";

        const std::string description = preset.description;
        EXPECT_FALSE (description.empty());
        EXPECT_EQ (description.find ('\n'), std::string::npos);
        EXPECT_EQ (description.back(), '.');

        // Each value on its parameter's 0.01 grid and in its documented range.
        for (size_t i = 0; i < 4; ++i)
        {
            const auto value = preset.values[i];
            EXPECT_NEAR (value * 100.0, std::round (value * 100.0), 1.0e-6) << parameters[i].option;
            EXPECT_GE (value, parameters[i].minimum) << parameters[i].option;
            EXPECT_LE (value, parameters[i].maximum) << parameters[i].option;
        }
    }
}

/*  The README's table of the presets is the factory table, row for row: name, the four values as
    a person writes them, and the line on how each sounds. */
TEST (FactoryPresets, TheReadmeShowsTheTable)
{
    std::ifstream in (readme);
    ASSERT_TRUE (in.good()) << readme;
    const std::string header = "| Preset | Rate (Hz) | Depth (%) | Feedback (%) | Mix (%) | How it sounds |";
    std::vector<std::string> rows;
    bool inTable = false;

    for (std::string line; std::getline (in, line);)
    {
        if (line == header)
            inTable = true;
        else if (inTable && line.rfind ("|", 0) == 0)
            rows.push_back (line);
        else if (inTable)
            break;
    }

    std::vector<std::string> expected { "|---|---|---|---|---|---|" };

    for (const auto& preset : glazewheel::factoryPresets)
    {
        auto row = std::string ("| ") + preset.name + " |";

        for (const auto value : preset.values)
            row += " " + glazewheel::presetValueText (value) + " |";

        expected.push_back (row + " " + preset.description + " |");
    }

    EXPECT_EQ (rows, expected) << "the README's Presets table differs from presets/FactoryPresets.h";
}

/*  The build's factory presets (glazewheel-make-preset --factory): one file for each preset of the
    table, named after it, and nothing else; each restores its values exactly through the module. */
TEST_F (PresetToolTest, TheBuildsFactoryPresetsRestoreTheirValuesExactly)
{
    EXPECT_EQ (namesIn (factoryFolder), factoryFileNames());

    for (const auto& preset : glazewheel::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        expectPresetRestores (*factory, hostApp, readFile (factoryFolder + "/" + preset.name + ".vstpreset"), preset.values);
    }
}

/*  --factory writes the table's presets into the folder and leaves every other file there alone:
    a user's own preset (hosts keep them in the same folder), a file of a preset renamed since. An
    earlier file of a preset's name is replaced, keeping its permissions; a link there is followed
    (the file it leads to is replaced, the link stays). What it cannot do it refuses in one line,
    before any file is written, leaving the folder as it was: a folder or FIFO at a preset's place,
    a file where the folder should be, a missing folder above it, and mistaken arguments. */
TEST_F (PresetToolTest, TheFactoryFolderGetsTheTableAndKeepsEveryOtherFile)
{
    const auto presets = folder + "/presets";
    ASSERT_TRUE (std::filesystem::create_directory (presets));
    const auto first = std::string (glazewheel::factoryPresets[0].name) + ".vstpreset";
    const auto second = std::string (glazewheel::factoryPresets[1].name) + ".vstpreset";
    std::ofstream (presets + "/My Own.vstpreset") << "mine";
    std::ofstream (presets + "/A Renamed Preset.vstpreset") << "earlier";
    std::ofstream (presets + "/" + first) << "earlier";
    ASSERT_EQ (chmod ((presets + "/" + first).c_str(), 0600), 0);
    std::ofstream (folder + "/kept elsewhere.vstpreset") << "earlier";
    std::filesystem::create_symlink ("../kept elsewhere.vstpreset", presets + "/" + second);

    const auto made = runTool ({ "--factory", presets + "/" });
    ASSERT_EQ (made.exitCode, 0) << made.errors;
    EXPECT_EQ (made.errors, "");

    auto expected = factoryFileNames();
    expected.insert (expected.end(), { "A Renamed Preset.vstpreset", "My Own.vstpreset" });
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (namesIn (presets), expected) << "no partial file is left either";
    EXPECT_EQ (filesInFolder(), (std::vector<std::string> { "kept elsewhere.vstpreset", "presets" }));

    const auto textOf = [] (const std::string& path)
    {
        const auto bytes = readFile (path);
        return std::string (bytes.begin(), bytes.end());
    };

    EXPECT_EQ (textOf (presets + "/My Own.vstpreset"), "mine");
    EXPECT_EQ (textOf (presets + "/A Renamed Preset.vstpreset"), "earlier");

    for (const auto& preset : glazewheel::factoryPresets)
    {
        const auto name = std::string (preset.name) + ".vstpreset";
        EXPECT_EQ (readFile (presets + "/" + name), readFile (factoryFolder + "/" + name)) << name << ": the same bytes as the build's";
    }

    EXPECT_TRUE (std::filesystem::is_symlink (presets + "/" + second));
    EXPECT_EQ (readFile (folder + "/kept elsewhere.vstpreset"), readFile (factoryFolder + "/" + second)) << "the file the link leads to";
    EXPECT_EQ (std::filesystem::status (presets + "/" + first).permissions(), std::filesystem::perms (0600));

    // The refusals, each with the folder as it was before: the presets and the files beside them.
    const auto notAFolder = folder + "/file";
    std::ofstream (notAFolder) << "earlier";
    const auto blocked = folder + "/blocked";
    ASSERT_TRUE (std::filesystem::create_directory (blocked));
    ASSERT_TRUE (std::filesystem::create_directory (blocked + "/" + first));
    const auto piped = folder + "/piped";
    ASSERT_TRUE (std::filesystem::create_directory (piped));
    ASSERT_EQ (mkfifo ((piped + "/" + second).c_str(), 0644), 0);

    const auto snapshot = [&]
    {
        std::vector<std::pair<std::string, std::vector<uint8>>> files;

        for (const auto& entry : std::filesystem::recursive_directory_iterator (folder))
            files.emplace_back (entry.path().string(), entry.is_regular_file() ? readFile (entry.path().string()) : std::vector<uint8>());

        std::sort (files.begin(), files.end());
        return files;
    };

    const auto before = snapshot();

    struct Case
    {
        std::vector<std::string> arguments;
        std::string says;
    };

    const Case cases[] {
        { { "--factory", notAFolder }, "cannot write into " + notAFolder + ": it is a file, not a folder; left as it is" },
        { { "--factory", blocked }, "cannot write " + blocked + "/" + first + ": it is a folder, not a file; left as it is" },
        { { "--factory", piped }, "cannot write " + piped + "/" + second + ": it is a FIFO, not a file; left as it is" },
        { { "--factory", folder + "/missing/presets" }, "there is no folder " },
        { { "--factory", presets, "--rate", "1" }, "--factory takes the factory presets' own values, not --rate" },
        { { "--factory", presets, "--factory", presets }, "--factory is given twice" },
        { { "--factory" }, "--factory needs a folder" },
        { { presets + "/x.vstpreset", "--factory", presets }, "expected a bundle and --factory FOLDER" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.says);
        const auto result = runTool (c.arguments);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_EQ (result.errors.rfind ("glazewheel-make-preset: ", 0), 0u) << result.errors;
        EXPECT_NE (result.errors.find (c.says), std::string::npos) << result.errors;
        EXPECT_TRUE (c.says.rfind ("expected", 0) == 0 || std::count (result.errors.begin(), result.errors.end(), '\n') == 1)
            << "one line, but with the usage: " << result.errors;
        EXPECT_TRUE (snapshot() == before) << "the folders changed";
    }
}

} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s path/to/module path/to/glazewheel-make-preset path/to/factory-presets path/to/README.md\n", argv[0]);
        return 2;
    }

    bundleBinary = argv[1];
    presetTool = argv[2];
    factoryFolder = argv[3];
    readme = argv[4];
    return RUN_ALL_TESTS();
}
