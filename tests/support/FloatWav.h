#pragma once

// A minimal reader and writer for 32-bit float WAV files, so that tests can make inputs for the
// renderer and check its outputs without sharing its audio code.

#include <juce_audio_basics/juce_audio_basics.h>

namespace floatwav
{

inline bool write (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto channels = audio.getNumChannels(), frames = audio.getNumSamples();
    const auto dataBytes = (juce::uint32) (channels * frames * 4);

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3);                                    // IEEE float
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) sampleRate * channels * 4);
    out.writeShort ((short) (channels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    for (int k = 0; k < frames; ++k)
        for (int ch = 0; ch < channels; ++ch)
            out.writeFloat (audio.getSample (ch, k));

    return file.replaceWithData (out.getData(), out.getDataSize());
}

/** Reads a 32-bit float WAV (plain or extensible); an empty buffer if the file is not one. */
inline juce::AudioBuffer<float> read (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes) || bytes.getSize() < 12 || std::memcmp (bytes.getData(), "RIFF", 4) != 0)
        return {};

    juce::MemoryInputStream in (bytes, false);
    in.skipNextBytes (12);
    int channels = 0, bits = 0;

    while (! in.isExhausted())
    {
        char id[4] {};
        in.read (id, 4);
        const auto size = (juce::uint32) in.readInt();
        const auto next = in.getPosition() + size + (size & 1);

        if (std::memcmp (id, "fmt ", 4) == 0)
        {
            in.readShort();
            channels = in.readShort();
            in.skipNextBytes (10);
            bits = in.readShort();
        }
        else if (std::memcmp (id, "data", 4) == 0 && channels > 0 && bits == 32)
        {
            const auto frames = (int) (size / (juce::uint32) (channels * 4));
            juce::AudioBuffer<float> audio (channels, frames);

            for (int k = 0; k < frames; ++k)
                for (int ch = 0; ch < channels; ++ch)
                    audio.setSample (ch, k, in.readFloat());

            return audio;
        }

        in.setPosition (next);
    }

    return {};
}

} // namespace floatwav
