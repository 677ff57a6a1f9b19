#pragma once

/*
    The parameter table: the plug-in's four parameters as a host sees them, with their IDs, names,
    ranges, defaults and skews, and the VST3 parameter ID a host knows each one by. The plug-in
    builds its parameters from this table; the renderer and the stress tests find the parameters
    through it. The contract tests keep their own copy of these values on purpose, written from
    the plug-in's documentation, so that a change here shows up there.

    Plain C++ without JUCE, so that a host-side program can include it too.
*/

#include <array>
#include <cstddef>
#include <cstdint>

namespace glazewheel
{

/** One parameter. Values are in the parameter's own units: hertz for rate, per cent otherwise. */
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    float skew; // of the range: 1 is linear, below 1 gives the lower values more travel
};

/*  The row index is the parameter's index everywhere: processor parameter, host order, raw value
    pointer, smoother, and knob from left to right. */
constexpr std::array<ParameterRow, 4> parameterTable { { { "rate", "Rate (Hz)", 0.05f, 5.0f, 0.28f, 0.5f },
                                                         { "depth", "Depth (%)", 0.0f, 100.0f, 75.0f, 1.0f },
                                                         { "feedback", "Feedback (%)", -90.0f, 90.0f, 48.0f, 1.0f },
                                                         { "mix", "Mix (%)", 0.0f, 100.0f, 50.0f, 1.0f } } };

enum ParameterIndex
{
    rateIndex,
    depthIndex,
    feedbackIndex,
    mixIndex
};

constexpr auto numParameters = parameterTable.size();

/** The VST3 parameter ID of a parameter ID string, as JUCE's VST3 client derives it when legacy
    IDs are off: the string's 31-based hash in 32-bit arithmetic, with bit 31 cleared. The IDs
    here are ASCII, so their bytes are their code points. */
constexpr std::uint32_t vst3ParameterId (const char* id) noexcept
{
    std::uint32_t hash = 0;

    for (; *id != 0; ++id)
        hash = hash * 31u + (std::uint32_t) (unsigned char) *id;

    return hash & 0x7fffffffu;
}

/** The VST3 parameter IDs of the table's parameters, in its order. */
constexpr std::array<std::uint32_t, numParameters> vst3ParameterIds = []
{
    std::array<std::uint32_t, numParameters> ids {};

    for (std::size_t i = 0; i < numParameters; ++i)
        ids[i] = vst3ParameterId (parameterTable[i].id);

    return ids;
}();

} // namespace glazewheel
