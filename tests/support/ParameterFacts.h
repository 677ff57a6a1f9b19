#pragma once

// The four parameters as the plug-in documents them, for every test program: IDs, names, ranges,
// defaults, skews and VST3 IDs. Written here on purpose, not taken from the plug-in's parameter
// table, so that the tests check that table. Without JUCE, so that the in-process tests and the
// module-level tests share it.

#include <array>
#include <cstdint>

namespace support
{

struct ParameterFacts
{
    const char* id;        // as the state stores it
    const char* name;      // as the host shows it: the VST3 parameter's title
    const char* shortName; // the VST3 short title: the name's first eight characters
    float minimum, maximum, defaultValue, skew;
    std::uint32_t vst3Id; // the 31-based hash of the ID with bit 31 cleared
};

constexpr std::array<ParameterFacts, 4> parameters { {
    { "rate", "Rate (Hz)", "Rate (Hz", 0.05f, 5.0f, 0.28f, 0.5f, 0x00354CE0 },
    { "depth", "Depth (%)", "Depth (%", 0.0f, 100.0f, 75.0f, 1.0f, 0x05B0CAC3 },
    { "feedback", "Feedback (%)", "Feedback", -90.0f, 90.0f, 48.0f, 1.0f, 0x7495EB85 },
    { "mix", "Mix (%)", "Mix (%)", 0.0f, 100.0f, 50.0f, 1.0f, 0x0001A65C },
} };

/** The VST3 ID of the bypass switch that the VST3 client adds: the characters "byps". */
constexpr std::uint32_t bypassVst3Id = 0x62797073;

} // namespace support
