// glazewheel-render's command line, in-process: what each command line sets, or the one line that
// refuses it. No file is looked at and no plug-in is loaded: parameter values are only collected
// here (the loaded plug-in checks them, see RenderTests.cpp).

#include "tools/render/Options.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace
{

const juce::File workingDirectory ("/work/renders");
const juce::File defaultPlugin ("/build/Glazewheel.vst3");

juce::String number (double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

/** A path as the table spells it: relative to the working directory where it is inside it. */
juce::String pathText (const juce::File& file)
{
    return file.isAChildOf (workingDirectory) ? file.getRelativePathFrom (workingDirectory) : file.getFullPathName();
}

/** What a command line set, in a fixed order: each option that differs from its default, then the
    parameter values as given, then the files. */
juce::String describe (const Options& o)
{
    juce::StringArray parts;

    if (o.help)
        parts.add ("help");

    if (o.plugin != defaultPlugin)
        parts.add ("plugin=" + pathText (o.plugin));

    if (o.list)
        parts.add ("list");

    if (o.listPresets)
        parts.add ("list-presets");

    if (o.makeDemo)
        parts.add ("make-demo=" + pathText (o.demoDirectory));

    if (o.bypass)
        parts.add ("bypass");

    if (o.quiet)
        parts.add ("quiet");

    if (o.state != juce::File())
        parts.add ("state=" + pathText (o.state));

    if (o.saveState != juce::File())
        parts.add ("save-state=" + pathText (o.saveState));

    if (o.block != 512)
        parts.add ("block=" + juce::String (o.block));

    if (o.bits != 32)
        parts.add ("bits=" + juce::String (o.bits));

    if (o.tail.has_value())
        parts.add ("tail=" + number (*o.tail));

    for (const auto& [id, text] : o.values)
        parts.add (id + "=" + text.value_or ("(none)"));

    if (o.files.size() == 2)
        parts.add ("in=" + pathText (o.input) + " out=" + pathText (o.output));
    else if (! o.files.isEmpty())
        parts.add ("files=" + o.files.joinIntoString (","));

    return parts.joinIntoString (" ");
}

/** What a call gives, as text, or "fails: " and the one line it throws. */
template <typename Call>
juce::String outcomeOf (Call&& call)
{
    try
    {
        return call();
    }
    catch (const Failure& failure)
    {
        return "fails: " + failure.message;
    }
}

/** The options a command line sets, described, or the refusal. */
juce::String parse (const juce::StringArray& args)
{
    return outcomeOf ([&]
                      { return describe (parseOptions (args, workingDirectory, defaultPlugin)); });
}

struct Case
{
    juce::StringArray args;
    const char* expected;
};

void check (std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (parse (c.args), juce::String (c.expected)) << c.args.joinIntoString (" ");
}

//==============================================================================
TEST (RenderOptions, WhatEachCommandLineSets)
{
    check ({
        { {}, "" },
        { { "in.wav", "out.wav" }, "in=in.wav out=out.wav" },
        { { "/elsewhere/in.flac", "../out.wav" }, "in=/elsewhere/in.flac out=/work/out.wav" },
        { { "--rate", "1.5", "--depth", "60", "--block", "256", "--tail", "0.5", "--bits", "24", "in.wav", "out.wav" },
          "block=256 bits=24 tail=0.5 rate=1.5 depth=60 in=in.wav out=out.wav" },
        { { "--bypass", "--bits", "16", "--tail", "0", "in.wav", "out.wav" }, "bypass bits=16 tail=0 in=in.wav out=out.wav" },
        { { "--block", "1", "in.wav", "out.wav" }, "block=1 in=in.wav out=out.wav" },
        { { "--block", "65536", "in.wav", "out.wav" }, "block=65536 in=in.wav out=out.wav" },
        { { "--tail", "3600", "in.wav", "out.wav" }, "tail=3600 in=in.wav out=out.wav" },
        { { "--tail", "1e3", "in.wav", "out.wav" }, "tail=1000 in=in.wav out=out.wav" },
        { { "--plugin", "Other.vst3", "--list" }, "plugin=Other.vst3 list" },
        { { "--state", "a.state", "--save-state", "/tmp/b.state", "in.wav", "out.wav" }, "state=a.state save-state=/tmp/b.state in=in.wav out=out.wav" },
        { { "--make-demo", "demo" }, "make-demo=demo" },
        { { "--quiet", "in.wav", "out.wav" }, "quiet in=in.wav out=out.wav" },
    });
}

TEST (RenderOptions, HelpStopsTheReadingWhereItStands)
{
    check ({
        { { "--help" }, "help" },
        { { "-h" }, "help" },
        { { "--rate", "1", "--help", "--block", "0", "--tail" }, "help rate=1" },
        { { "in.wav", "-h", "--wobble" }, "help files=in.wav" },
    });
}

TEST (RenderOptions, ParameterValuesAreCollectedAsGiven)
{
    // The value is whatever follows the ID: a mistyped option then does not take a file's place
    // unnoticed, since the plug-in refuses the ID before the file count is looked at.
    check ({
        { { "in.wav", "out.wav", "--rate" }, "rate=(none) in=in.wav out=out.wav" },
        { { "--wobble", "in.wav", "out.wav" }, "wobble=in.wav files=out.wav" },
        { { "--rate", "--depth", "5" }, "rate=--depth files=5" },
        { { "--1234567", "0.5", "in.wav", "out.wav" }, "1234567=0.5 in=in.wav out=out.wav" },
    });
}

TEST (RenderOptions, RefusalsAreOneLine)
{
    const auto block = "fails: --block takes a whole number from 1 to 65536";
    const auto bitsRange = "fails: --bits takes a whole number from 16 to 32";
    const auto tail = "fails: --tail takes a number of seconds from 0 to 3600";

    check ({
        { { "--block", "0", "in.wav", "out.wav" }, block },
        { { "--block", "65537", "in.wav", "out.wav" }, block },
        { { "--block", "-1", "in.wav", "out.wav" }, block },
        { { "--block", "1.5", "in.wav", "out.wav" }, block },
        { { "--block", "64k", "in.wav", "out.wav" }, block },
        { { "--block", "", "in.wav", "out.wav" }, block },
        { { "--block", "99999999999", "in.wav", "out.wav" }, block },
        { { "--bits", "20", "in.wav", "out.wav" }, "fails: --bits takes 16, 24 or 32" },
        { { "--bits", "8", "in.wav", "out.wav" }, bitsRange },
        { { "--bits", "64", "in.wav", "out.wav" }, bitsRange },
        { { "--bits", "24.0", "in.wav", "out.wav" }, bitsRange },
        { { "--tail", "-1", "in.wav", "out.wav" }, tail },
        { { "--tail", "-0.001", "in.wav", "out.wav" }, tail },
        { { "--tail", "3600.001", "in.wav", "out.wav" }, tail },
        { { "--tail", "1e13", "in.wav", "out.wav" }, tail },
        { { "--tail", "1e300", "in.wav", "out.wav" }, tail },
        { { "--tail", "abc", "in.wav", "out.wav" }, "fails: --tail needs a number, not \"abc\"" },
        { { "--tail", "", "in.wav", "out.wav" }, "fails: --tail needs a number, not \"\"" },
        { { "--tail", "nan", "in.wav", "out.wav" }, "fails: --tail needs a number, not \"nan\"" },
        { { "--tail", "inf", "in.wav", "out.wav" }, "fails: --tail needs a number, not \"inf\"" },
        { { "--tail", "1e999", "in.wav", "out.wav" }, "fails: --tail needs a number, not \"1e999\"" },
        { { "--tail", "5s", "in.wav", "out.wav" }, "fails: --tail needs a number, not \"5s\"" },
        { { "--tail", "0x10", "in.wav", "out.wav" }, "fails: --tail needs a number, not \"0x10\"" },
        { { "--tail", "1 ", "in.wav", "out.wav" }, "fails: --tail needs a number, not \"1 \"" },
        { { "in.wav", "out.wav", "--tail" }, "fails: --tail needs a value" },
        { { "in.wav", "out.wav", "--block" }, "fails: --block needs a value" },
        { { "--plugin" }, "fails: --plugin needs a value" },
        { { "in.wav", "--state" }, "fails: --state needs a value" },
        { { "in.wav", "out.wav", "--save-state" }, "fails: --save-state needs a value" },
        { { "--make-demo" }, "fails: --make-demo needs a value" },
        { { "--block", "0", "--bits", "8" }, block },
    });
}

/** What a factory preset of the table sets, as describe() shows parameter values. */
juce::String valuesOf (const char* name)
{
    const auto* preset = glazewheel::findFactoryPreset (name);
    EXPECT_NE (preset, nullptr) << name;
    juce::StringArray parts;

    for (size_t i = 0; preset != nullptr && i < glazewheel::numParameters; ++i)
        parts.add (juce::String (glazewheel::parameterTable[i].id) + "=" + number (preset->values[i]));

    return parts.joinIntoString (" ");
}

/*  A factory preset stands for its four values, set before any given one by one, wherever those
    stand on the line: the one given last, by itself, wins. */
TEST (RenderOptions, APresetSetsItsValuesBeforeThoseGivenOneByOne)
{
    EXPECT_EQ (parse ({ "--preset", "Tin Comb", "in.wav", "out.wav" }), valuesOf ("Tin Comb") + " in=in.wav out=out.wav");
    EXPECT_EQ (parse ({ "--preset", "Tin Comb", "--mix", "80", "in.wav", "out.wav" }), valuesOf ("Tin Comb") + " mix=80 in=in.wav out=out.wav");
    EXPECT_EQ (parse ({ "--mix", "80", "--preset", "Tin Comb", "in.wav", "out.wav" }), valuesOf ("Tin Comb") + " mix=80 in=in.wav out=out.wav");
    EXPECT_EQ (parse ({ "--preset", "Tin Comb", "--preset", "Kelp Drift", "in.wav", "out.wav" }), valuesOf ("Kelp Drift") + " in=in.wav out=out.wav");
    EXPECT_EQ (parse ({ "--list-presets" }), "list-presets");

    // An unknown name, in any spelling but the table's, is refused in one line that names them all.
    for (const auto* name : { "Nope", "tin comb", "Tin Comb ", "" })
    {
        const auto refusal = parse ({ "--preset", name, "in.wav", "out.wav" });
        EXPECT_TRUE (refusal.startsWith ("fails: no factory preset \"" + juce::String (name) + "\"; the factory presets are ")) << refusal;
        EXPECT_FALSE (refusal.containsChar ('\n')) << refusal;

        for (const auto& preset : glazewheel::factoryPresets)
            EXPECT_TRUE (refusal.contains (preset.name)) << refusal;
    }

    EXPECT_EQ (parse ({ "in.wav", "out.wav", "--preset" }), "fails: --preset needs a value");
}

/*  The plug-in's own tail is the default, and bounded like the option: a VST3 plug-in may report
    an endless one, which JUCE's hosting gives as infinity. */
TEST (RenderOptions, TheTailIsBoundedWhereverItComesFrom)
{
    const auto tailOf = [] (const juce::StringArray& args, double reported)
    {
        return outcomeOf ([&]
                          { return number (tailSecondsOf (parseOptions (args, workingDirectory, defaultPlugin), reported)); });
    };

    const juce::String refused = "fails: the plug-in's own tail is not from 0 to 3600 seconds; give one with --tail";
    const auto infinity = std::numeric_limits<double>::infinity();
    const juce::StringArray files { "in.wav", "out.wav" }, withTail { "--tail", "2.5", "in.wav", "out.wav" };

    EXPECT_EQ (tailOf (files, 1.0), "1");
    EXPECT_EQ (tailOf (files, 0.0), "0");
    EXPECT_EQ (tailOf (files, 3600.0), "3600");
    EXPECT_EQ (tailOf (withTail, 1.0), "2.5");
    EXPECT_EQ (tailOf (withTail, infinity), "2.5");

    for (const auto reported : { infinity, -infinity, std::numeric_limits<double>::quiet_NaN(), 3600.5, -1.0 })
        EXPECT_EQ (tailOf (files, reported), refused) << reported;
}

TEST (RenderOptions, ParameterValuesMustBeFiniteNumbers)
{
    EXPECT_EQ (parseNumber ("--rate", "1.5"), 1.5);
    EXPECT_EQ (parseNumber ("--feedback", "-40"), -40.0);
    EXPECT_EQ (parseNumber ("--mix", "5e1"), 50.0);

    for (const auto* text : { "", "lots", "nan", "inf", "-inf", "1e999", "1.5x", "0x10" })
        EXPECT_EQ (outcomeOf ([&]
                              { return number (parseNumber ("--mix", text)); }),
                   "fails: --mix needs a number, not \"" + juce::String (text) + "\"");
}

} // namespace
