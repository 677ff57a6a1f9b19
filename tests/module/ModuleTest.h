#pragma once

// What the module tests share. They load the built VST3 module and drive it through the VST3
// interfaces only, as a host drives it; their expected values are the plug-in's published
// identity, parameters and byte layouts. The same tests run on the Linux bundle and, cross-built,
// on the Windows module under Wine.

#include "support/ModuleFixture.h"
#include "support/ParameterFacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace moduletests
{

using namespace host;
using support::bypassVst3Id;
using support::ParameterFacts;
using support::parameters;

// Set from the command line, with the module under test.
inline std::string referenceToWrite, referenceToCompare, screenshotPath;

/** The fixed programme through a module: the render that the platforms compare (AudioTests.cpp). */
std::vector<float> renderFixedProgramme (IPluginFactory& factory, HostApplication& hostApp);

/** Writes the fixed render of the module under test into a file, for the other platform's tests
    to compare with; false, having said why (and left no file), when that fails. */
bool writeFixedRender (const std::string& path);

//==============================================================================
/*  Where the VST3 client compiled into the module behaves differently between the JUCE versions we
    build against. Each entry is checked, so a change in either version shows up here.
*/
struct ClientBehaviour
{
    const char* sdkVersion; // the SDK version string in the class information
    bool newFactoryPerCall; // GetPluginFactory makes a new factory with one reference
    tresult controllerSetComponentState;
    bool listsCompatibilityClass; // the factory lists a compatibility class after the controller
    int32 stateLoadRestartFlags;  // what the controller's setComponentState asks the host to read again
};

/*  JUCE 8.0.6 (Debian 13's) lists its compatibility class, with an empty list, and says that the
    parameters' IDs changed after every state load, for plug-ins that replace none as well; 8.0.10
    does either only for a plug-in that replaces others. The entries are those of the versions the
    tests run against: 7.0.5, 8.0.6 and 8.0.10.
*/
constexpr auto juceVersion = GLAZEWHEEL_JUCE_MAJOR * 10000 + GLAZEWHEEL_JUCE_MINOR * 100 + GLAZEWHEEL_JUCE_BUILD;

// Vst::kParamIDMappingChanged, which JUCE 7's SDK (3.7.2) does not define yet.
constexpr int32 paramIdMappingChanged = 1 << 11;

constexpr ClientBehaviour knownClientBehaviour =
    juceVersion >= 80010   ? ClientBehaviour { "VST 3.7.12", true, kResultTrue, false, Vst::kParamValuesChanged }
    : juceVersion >= 80000 ? ClientBehaviour { "VST 3.7.12", true, kResultTrue, true, Vst::kParamValuesChanged | paramIdMappingChanged }
                           : ClientBehaviour { "VST 3.7.2", false, kNotImplemented, false, Vst::kParamValuesChanged };

/** A parameter's value in its own units for a normalised value: the skewed map onto the range,
    then the 0.01 grid counted from the minimum, clamped. */
inline float plainFromNormalised (const ParameterFacts& p, double normalised)
{
    const auto n = std::clamp ((float) normalised, 0.0f, 1.0f);
    const auto proportion = p.skew != 1.0f && n > 0.0f ? std::exp (std::log (n) / p.skew) : n;
    const auto mapped = p.minimum + (p.maximum - p.minimum) * proportion;
    const auto snapped = p.minimum + 0.01f * std::floor ((mapped - p.minimum) / 0.01f + 0.5f);
    return std::clamp (snapped, p.minimum, p.maximum);
}

inline double normalisedFromPlain (const ParameterFacts& p, float plain)
{
    return std::pow ((plain - p.minimum) / (p.maximum - p.minimum), (double) p.skew);
}

inline double normalisedDefault (const ParameterFacts& p)
{
    return normalisedFromPlain (p, p.defaultValue);
}

//==============================================================================
struct ModuleTest : ModuleFixture
{
    std::unique_ptr<Instance> createInstance()
    {
        auto instance = std::make_unique<Instance> (*factory, hostApp);
        EXPECT_TRUE (instance->isValid());
        return instance;
    }
};

} // namespace moduletests
