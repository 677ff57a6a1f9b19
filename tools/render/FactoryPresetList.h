#pragma once

/*  The factory presets on the command line: finding one by name for --preset, and --list-presets.
    Included by the renderer's one source unit and by its in-process tests; everything here has
    internal linkage. */

#include "Failure.h"
#include "presets/FactoryPresets.h"

#include <cstdio>

namespace
{

/** The factory preset of that name, or a refusal in one line that lists the names. */
inline const glazewheel::FactoryPreset& factoryPresetNamed (const juce::String& name)
{
    if (const auto* preset = glazewheel::findFactoryPreset (name.toStdString()))
        return *preset;

    throw Failure { "no factory preset \"" + name + "\"; the factory presets are " + glazewheel::factoryPresetNames() };
}

/** A preset's values as the options that set them: "--rate 0.07 --depth 100 --feedback 72 --mix 50". */
inline juce::String optionsOf (const glazewheel::FactoryPreset& preset)
{
    juce::StringArray options;

    for (size_t i = 0; i < glazewheel::numParameters; ++i)
        options.add ("--" + juce::String (glazewheel::parameterTable[i].id) + " " + glazewheel::presetValueText (preset.values[i]));

    return options.joinIntoString (" ");
}

/** Each preset on a line of its own, its name and a colon (which no name holds) first, then the
    options it stands for; its sound on the line below, indented. */
inline void listFactoryPresets()
{
    for (const auto& preset : glazewheel::factoryPresets)
        std::printf ("%-18s %s\n    %s\n", (juce::String (preset.name) + ":").toRawUTF8(), optionsOf (preset).toRawUTF8(), preset.description);
}

} // namespace
