#pragma once

/*  The command line: the tool's options and the parameter values given by ID.
    Included by the renderer's one source unit; everything here has internal linkage. */

#include "Failure.h"

#include <optional>
#include <vector>

namespace
{

/** A `--ID VALUE` pair for a parameter; the ID is checked against the loaded plug-in. */
struct ParameterValue
{
    juce::String id;
    std::optional<juce::String> text; // empty when the ID came last, with no value after it
};

struct Options
{
    juce::File input, output, plugin, state, saveState, demoDirectory;
    juce::StringArray files; // the arguments that are not options: an input and an output
    std::vector<ParameterValue> values;
    bool bypass = false, list = false, makeDemo = false, help = false;
    int block = 512, bits = 32;
    std::optional<double> tail;
};

inline constexpr const char* usage = "usage: glazewheel-render [--plugin BUNDLE] [--rate HZ] [--depth %] [--feedback %] [--mix %]\n"
                                     "                         [--bypass] [--block N] [--tail SECONDS] [--bits 16|24|32]\n"
                                     "                         [--state FILE] [--save-state FILE] INPUT OUTPUT.wav\n"
                                     "       glazewheel-render [--plugin BUNDLE] --list\n"
                                     "       glazewheel-render --make-demo DIRECTORY\n"
                                     "       glazewheel-render --help\n"
                                     "Parameters are given by ID in their own units (--list shows them). The output file\n"
                                     "appears only once every byte of it is written and synced to disk; on any failure\n"
                                     "the tool exits non-zero and leaves no output file.\n";

inline double parseNumber (const juce::String& option, const juce::String& text)
{
    auto cursor = text.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue (cursor);

    if (text.isEmpty() || ! cursor.isEmpty() || ! std::isfinite (value))
        throw Failure { option + " needs a number, not \"" + text + "\"" };

    return value;
}

inline int parseWholeNumber (const juce::String& option, const juce::String& text, int lowest, int highest)
{
    const auto value = text.getLargeIntValue();

    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9 || value < lowest || value > highest)
        throw Failure { option + " takes a whole number from " + juce::String (lowest) + " to " + juce::String (highest) };

    return (int) value;
}

inline Options parseArguments (const juce::StringArray& args)
{
    Options options;
    // By default, the bundle this build made: three levels above its shared object.
    options.plugin = juce::File (GLAZEWHEEL_BUILT_PLUGIN).getParentDirectory().getParentDirectory().getParentDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        const auto next = [&]
        {
            if (i + 1 >= args.size())
                throw Failure { arg + " needs a value" };

            return args[++i];
        };

        const auto path = [&]
        { return juce::File::getCurrentWorkingDirectory().getChildFile (next()); };

        // The tool's own options first: any other --word is a parameter ID.
        if (arg == "-h" || arg == "--help")
        {
            options.help = true;
            return options;
        }

        if (arg == "--plugin")
            options.plugin = path();
        else if (arg == "--state")
            options.state = path();
        else if (arg == "--save-state")
            options.saveState = path();
        else if (arg == "--bypass")
            options.bypass = true;
        else if (arg == "--list")
            options.list = true;
        else if (arg == "--make-demo")
        {
            options.makeDemo = true;
            options.demoDirectory = path();
        }
        else if (arg == "--tail")
        {
            options.tail = parseNumber (arg, next());

            if (*options.tail < 0.0)
                throw Failure { "--tail cannot be negative" };
        }
        else if (arg == "--block")
        {
            options.block = parseWholeNumber (arg, next(), 1, 65536);
        }
        else if (arg == "--bits")
        {
            options.bits = parseWholeNumber (arg, next(), 16, 32);

            if (options.bits != 16 && options.bits != 24 && options.bits != 32)
                throw Failure { "--bits takes 16, 24 or 32" };
        }
        else if (arg.startsWith ("--") && arg.length() > 2)
        {
            ParameterValue value { arg.substring (2), {} };

            if (i + 1 < args.size())
                value.text = args[++i];

            options.values.push_back (value);
        }
        else
        {
            options.files.add (arg);
        }
    }

    // Any other number of files is refused by refuseFileCount(), which needs the plug-in.
    if (options.files.size() == 2)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        options.input = cwd.getChildFile (options.files[0]);
        options.output = cwd.getChildFile (options.files[1]);
    }

    return options;
}

} // namespace
