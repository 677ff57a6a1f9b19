#pragma once

/*
    The few places where the JUCE versions Glazewheel builds against differ in something it relies
    on, for everything built here: the plug-in (the engine in FlangerEngine.h and the editor in
    DonutEditor.h), the renderer and the tests. JUCE 8 is the reference; each shim gives JUCE 7 the
    same behaviour. A shim that needs a module the plug-in does not use is there only where that
    module is. Internal linkage, like the plug-in's other headers.
*/

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#if JUCE_MODULE_AVAILABLE_juce_audio_formats
 #include <juce_audio_formats/juce_audio_formats.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

/*  JUCE delivers posted messages from inside its message loop only, and lets a program run that
    loop to its end once: stopping it stops all posting for good. The tests deliver messages with
    the call the loop is made of, which each JUCE version declares in its own place and neither in
    a public header. */
namespace juce
{
#if JUCE_MAJOR_VERSION >= 8
namespace detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#else
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
#endif
} // namespace juce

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

    /** Delivers what is pending on the message queue; false when nothing was. */
    inline bool dispatchPendingMessages()
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::detail::dispatchNextMessageOnSystemQueue (true);
#else
        return juce::dispatchNextMessageOnSystemQueue (true);
#endif
    }

#if JUCE_MODULE_AVAILABLE_juce_audio_formats
    /** A WAV writer into the stream, or nothing (the stream then deleted) where JUCE makes none. */
    inline std::unique_ptr<juce::AudioFormatWriter> createWavWriter (std::unique_ptr<juce::OutputStream> stream,
                                                                     double sampleRate, int numChannels, int bits)
    {
        juce::WavAudioFormat wav;

        // The writer's options came with JUCE 8.0.9, which deprecates the call before them;
        // Debian 13's JUCE 8.0.6 has only that.
 #if __has_include(<juce_audio_formats/format/juce_AudioFormatWriterOptions.h>)
        const auto options = juce::AudioFormatWriterOptions {}.withSampleRate (sampleRate).withNumChannels (numChannels).withBitsPerSample (bits);
        return wav.createWriterFor (stream, options);
 #else
        if (auto* writer = wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0))
        {
            stream.release(); // the writer owns it now
            return std::unique_ptr<juce::AudioFormatWriter> (writer);
        }

        return {};
 #endif
    }
#endif
}
}
