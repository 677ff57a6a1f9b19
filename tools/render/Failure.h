#pragma once

// Included by the renderer's one source unit and by its tests; everything here has internal linkage.

#include <juce_core/juce_core.h>

namespace
{

/** A failure to report: one line on standard error and a non-zero exit. */
struct Failure
{
    juce::String message;
};

} // namespace
