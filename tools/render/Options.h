#pragma once

/*  The command line: the tool's options and the parameter values given by ID. Included by the
    renderer's one source unit and by its in-process tests; everything here has internal linkage. */

#include "FactoryPresetList.h"
#include "Failure.h"

#include <algorithm>
#include <cmath>
#include <iterator>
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

/** What a command line asks for. */
struct Options
{
    juce::File input, output, plugin, state, saveState, demoDirectory;
    juce::StringArray files;            // the arguments that are not options: an input and an output
    std::vector<ParameterValue> values; // a factory preset's first, then those given one by one
    const glazewheel::FactoryPreset* preset = nullptr;
    bool bypass = false, list = false, listPresets = false, makeDemo = false, help = false, quiet = false;
    int block = 512, bits = 32;
    std::optional<double> tail;
};

inline constexpr const char* usage = "usage: glazewheel-render [--plugin BUNDLE] [--preset NAME] [--rate HZ] [--depth %]\n"
                                     "                         [--feedback %] [--mix %] [--bypass] [--block N] [--tail SECONDS]\n"
                                     "                         [--bits 16|24|32] [--state FILE] [--save-state FILE] [--quiet]\n"
                                     "                         INPUT OUTPUT.wav\n"
                                     "       glazewheel-render [--plugin BUNDLE] --list\n"
                                     "       glazewheel-render --list-presets\n"
                                     "       glazewheel-render --make-demo DIRECTORY\n"
                                     "       glazewheel-render --help\n"
                                     "Parameters are given by ID in their own units (--list shows them). A factory preset\n"
                                     "(--list-presets shows them) sets all four, over a --state; a parameter given as well\n"
                                     "keeps its own value. --state takes a saved state or a .vstpreset of the plug-in.\n"
                                     "The output file appears only once every byte of it is written and synced to disk; on\n"
                                     "any failure or interruption the tool exits non-zero and leaves no output file, and an\n"
                                     "earlier file of that name stays as it was. An output that is a symbolic link replaces\n"
                                     "the file it leads to; one that is a folder, device, FIFO or socket is refused. On a\n"
                                     "terminal a long render shows its progress, unless --quiet.\n";

/** The bounds of the tool's numeric options. */
namespace Bounds
{
    constexpr int smallestBlock = 1, largestBlock = 65536;
    constexpr int fewestBits = 16, mostBits = 32;
    constexpr int longestTailSeconds = 3600; // longer than any real tail; a file of some gigabytes
} // namespace Bounds

/** A number in full: no other text before or after it, and finite. */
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

inline bool isTailInBounds (double seconds)
{
    return seconds >= 0.0 && seconds <= Bounds::longestTailSeconds; // false for NaN
}

/** The tail to render after the input: the one given, or else the one the plug-in reports, which
    may be endless (JUCE's hosting gives a VST3 plug-in's infinite tail as infinity). */
inline double tailSecondsOf (const Options& options, double reportedSeconds)
{
    if (options.tail.has_value())
        return *options.tail;

    if (! isTailInBounds (reportedSeconds))
        throw Failure { "the plug-in's own tail is not from 0 to " + juce::String (Bounds::longestTailSeconds) + " seconds; give one with --tail" };

    return reportedSeconds;
}

/** What an option is given: its name, the argument after it (none for a switch), and the folder
    that a relative path starts from. */
struct OptionArgument
{
    juce::String option, text;
    juce::File workingDirectory;

    juce::File path() const { return workingDirectory.getChildFile (text); }
};

/** One of the tool's own options: its name, whether it takes the argument after it, and what it
    sets. Any other --word is a parameter ID. */
struct OptionRow
{
    const char* name;
    bool takesValue;
    void (*set) (Options&, const OptionArgument&);
};

constexpr OptionRow optionTable[] {
    { "-h", false, [] (Options& o, const OptionArgument&)
      { o.help = true; } },
    { "--help", false, [] (Options& o, const OptionArgument&)
      { o.help = true; } },
    { "--plugin", true, [] (Options& o, const OptionArgument& a)
      { o.plugin = a.path(); } },
    { "--state", true, [] (Options& o, const OptionArgument& a)
      { o.state = a.path(); } },
    { "--save-state", true, [] (Options& o, const OptionArgument& a)
      { o.saveState = a.path(); } },
    { "--bypass", false, [] (Options& o, const OptionArgument&)
      { o.bypass = true; } },
    { "--quiet", false, [] (Options& o, const OptionArgument&)
      { o.quiet = true; } },
    { "--list", false, [] (Options& o, const OptionArgument&)
      { o.list = true; } },
    { "--preset", true, [] (Options& o, const OptionArgument& a)
      { o.preset = &factoryPresetNamed (a.text); } },
    { "--list-presets", false, [] (Options& o, const OptionArgument&)
      { o.listPresets = true; } },
    { "--make-demo", true, [] (Options& o, const OptionArgument& a)
      { o.makeDemo = true; o.demoDirectory = a.path(); } },
    { "--tail", true, [] (Options& o, const OptionArgument& a)
      {
          o.tail = parseNumber (a.option, a.text);

          if (! isTailInBounds (*o.tail))
              throw Failure { "--tail takes a number of seconds from 0 to " + juce::String (Bounds::longestTailSeconds) };
      } },
    { "--block", true, [] (Options& o, const OptionArgument& a)
      { o.block = parseWholeNumber (a.option, a.text, Bounds::smallestBlock, Bounds::largestBlock); } },
    { "--bits", true, [] (Options& o, const OptionArgument& a)
      {
          o.bits = parseWholeNumber (a.option, a.text, Bounds::fewestBits, Bounds::mostBits);

          if (o.bits != 16 && o.bits != 24 && o.bits != 32)
              throw Failure { "--bits takes 16, 24 or 32" };
      } },
};

/*  Reads a command line, or throws for the first option it cannot take. Nothing here looks at a
    file or the plug-in: relative paths are resolved against the working directory given, and
    parameter values are checked once the plug-in is loaded. Help stops the reading where it
    stands, so that it is given whatever follows. */
inline Options parseOptions (const juce::StringArray& args, const juce::File& workingDirectory, const juce::File& defaultPlugin)
{
    Options options;
    options.plugin = defaultPlugin;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto row = std::find_if (std::begin (optionTable), std::end (optionTable), [&] (const OptionRow& r)
                                       { return arg == r.name; });

        if (row != std::end (optionTable))
        {
            if (row->takesValue && i + 1 >= args.size())
                throw Failure { arg + " needs a value" };

            row->set (options, { arg, row->takesValue ? args[++i] : juce::String(), workingDirectory });

            if (options.help)
                return options;
        }
        else if (arg.startsWith ("--") && arg.length() > 2)
        {
            // A parameter ID takes the next argument as its value, whatever it is: a mistyped
            // option is then named by its own error, not by a file it swallowed.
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

    // The preset's values go first, so that those given one by one, set after them, win.
    if (options.preset != nullptr)
    {
        std::vector<ParameterValue> values;

        for (size_t i = 0; i < glazewheel::numParameters; ++i)
            values.push_back ({ glazewheel::parameterTable[i].id, juce::String (glazewheel::presetValueText (options.preset->values[i])) });

        values.insert (values.end(), options.values.begin(), options.values.end());
        options.values = std::move (values);
    }

    // Any other number of files is refused once the parameters have been checked.
    if (options.files.size() == 2)
    {
        options.input = workingDirectory.getChildFile (options.files[0]);
        options.output = workingDirectory.getChildFile (options.files[1]);
    }

    return options;
}

} // namespace
