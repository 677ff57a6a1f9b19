#pragma once

/*
    The factory presets: the starting points a musician finds in the host's preset list. Each row
    is a name, the four parameter values in the parameter table's order and units (on their 0.01
    grid) and one line on how it sounds. Everything else is made from this table: the VST3 preset
    files (each named after its preset), the LV2 presets inside the LV2 bundle, the renderer's
    --preset and --list-presets, the demo's gallery and the README's table, which a test checks
    against it.

    The plug-in itself does not use the table: its one programme stays unnamed, and factory
    presets are files a host lists, not programmes.

    Plain C++ without JUCE, so that host-side programs can include it.
*/

#include "plugin/ParameterTable.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace glazewheel
{

struct FactoryPreset
{
    const char* name;                         // also the preset file's name: Ardour lists it by that
    std::array<double, numParameters> values; // rate (Hz), depth, feedback, mix (%)
    const char* description;                  // what it sounds like, in one line
};

// clang-format off
constexpr std::array<FactoryPreset, 10> factoryPresets { {
    { "Glacier Jet",     { 0.07, 100.0,  70.0,  60.0 }, "A slow, deep jet sweep: notches comb the whole spectrum and glide down and back up once every 14 seconds." },
    { "Runway Roar",     { 0.32,  88.0,  86.0,  50.0 }, "A jet take-off every three seconds: near-full feedback makes the sweep ring in whistling, pitched peaks." },
    { "Tin Comb",        { 0.18,  24.0, -80.0,  75.0 }, "Metallic and hollow: negative feedback rings a comb of odd harmonics whose lowest wanders from 170 Hz to 1.4 kHz." },
    { "Rust Pipe",       { 0.11,   6.0, -84.0,  75.0 }, "A tuned pipe: strong negative feedback on the shortest delays rings widely spaced tones, the lowest bending from 500 Hz to 1.4 kHz." },
    { "Faint Twin",      { 0.21,  18.0,   0.0,  28.0 }, "A subtle thickening: a quiet copy up to 2 ms behind drifts against the dry sound, leaving shallow notches." },
    { "Lantern Vibrato", { 4.20,  12.0,   0.0, 100.0 }, "A vibrato: only the delayed copy is heard, its pitch wavering by about a third of a semitone four times a second." },
    { "Wasp Wobble",     { 3.60,  55.0,  35.0,  55.0 }, "A fast wobble: deep notches race up and down the spectrum more than three times a second." },
    { "Seasick Deck",    { 1.40,  70.0,  20.0,  55.0 }, "A lurching sweep: broad, deep notches with a little feedback swing up and down 1.4 times a second." },
    { "Kelp Drift",      { 0.12, 100.0, -65.0,  26.0 }, "A slow, deep drift: narrow notches from negative feedback glide through the whole spectrum every eight seconds." },
    { "Frost Flutter",   { 5.00,   5.0,  60.0,  45.0 }, "A fast, fine shimmer: a bright comb with teeth a kilohertz or more apart flutters five times a second." },
} };
// clang-format on

/** Whether a value lies on the parameters' 0.01 grid (to well within a double's rounding). */
constexpr bool isOnHundredthsGrid (double value) noexcept
{
    const auto hundredths = value * 100.0;
    const auto nearest = (double) (long long) (hundredths + (hundredths < 0.0 ? -0.5 : 0.5));
    const auto difference = hundredths - nearest;
    return difference < 1.0e-6 && difference > -1.0e-6;
}

constexpr bool isFactoryTableValid() noexcept
{
    for (const auto& preset : factoryPresets)
        for (std::size_t i = 0; i < numParameters; ++i)
            if (! isOnHundredthsGrid (preset.values[i]) || preset.values[i] < (double) parameterTable[i].minimum
                || preset.values[i] > (double) parameterTable[i].maximum)
                return false;

    return true;
}

static_assert (isFactoryTableValid(), "every preset value must be one of its parameter's values");

/** The preset of that name (exactly as the table spells it), or nullptr. */
inline const FactoryPreset* findFactoryPreset (std::string_view name) noexcept
{
    for (const auto& preset : factoryPresets)
        if (name == preset.name)
            return &preset;

    return nullptr;
}

/** The names, as a list for a message: "Glacier Jet, Runway Roar, ...". */
inline std::string factoryPresetNames()
{
    std::string names;

    for (const auto& preset : factoryPresets)
        names += (names.empty() ? "" : ", ") + std::string (preset.name);

    return names;
}

/** A value as a person writes it: "0.07", "100", "-78", "4.2". Exact for values on the grid. */
inline std::string presetValueText (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f", value);
    std::string result = text;

    while (result.back() == '0')
        result.pop_back();

    if (result.back() == '.')
        result.pop_back();

    return result == "-0" ? "0" : result;
}

/** The name as a URI path segment, for the LV2 preset's URI: "glacier-jet". */
inline std::string presetSlug (std::string_view name)
{
    std::string slug;

    for (const auto c : name)
    {
        const auto lower = (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c;

        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9'))
            slug += lower;
        else if (! slug.empty() && slug.back() != '-')
            slug += '-';
    }

    while (! slug.empty() && slug.back() == '-')
        slug.pop_back();

    return slug;
}

} // namespace glazewheel
