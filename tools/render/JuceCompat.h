#pragma once

/*  Where the JUCE versions the renderer builds against differ. Included by the renderer's one
    source unit; everything here has internal linkage. */

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{

namespace JuceCompat
{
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
}

} // namespace
