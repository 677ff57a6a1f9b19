#pragma once

/*
    The few places where the JUCE versions the plug-in builds against differ in something it relies
    on. JUCE 8 is the reference; each shim gives JUCE 7 the same behaviour. The engine
    (FlangerEngine.h) and the editor (DonutEditor.h) take them from here, so that the versions
    meet in this one place. Internal linkage, like the plug-in's other headers.
*/

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
namespace JuceCompat
{
    /** A font of the default sans-serif typeface with the given height and style flags. */
    inline juce::Font makeFont (float height, int styleFlags)
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (height, styleFlags));
#else
        return juce::Font (height, styleFlags);
#endif
    }

    /** SmoothedValue::setTargetValue, ignoring a target within floating-point tolerance of the
        present one. JUCE 8 applies that tolerance itself; JUCE 7 only ignores an exactly equal
        target, so here we apply JUCE 8's rule (absolute: the smallest normal float; relative: the
        float epsilon; non-finite values compare exactly) before handing the value over.
    */
    inline void setTargetValue (juce::SmoothedValue<float>& smoother, float newTarget) noexcept
    {
#if JUCE_MAJOR_VERSION < 8
        const auto target = smoother.getTargetValue();

        if (std::isfinite (newTarget) && std::isfinite (target))
        {
            const auto difference = std::abs (newTarget - target);

            if (difference <= std::numeric_limits<float>::min()
                || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (newTarget), std::abs (target)))
                return;
        }
#endif

        smoother.setTargetValue (newTarget);
    }
}
}
