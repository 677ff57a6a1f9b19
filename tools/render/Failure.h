#pragma once

/*  How the renderer's parts report a failure. Included by the renderer's one source unit and by
    its in-process tests; everything here has internal linkage. */

#include <juce_core/juce_core.h>

namespace
{

/** A failure to report: one line on standard error and a non-zero exit. */
struct Failure
{
    juce::String message;
};

} // namespace
