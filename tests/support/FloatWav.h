#pragma once

// A minimal writer of 32-bit float WAV files and reader of float and 16- or 24-bit integer ones, so
// that tests can make inputs for the renderer and check its outputs without sharing its audio code.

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
    out.writeShort (3); // IEEE float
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

/** What a WAV file holds: its samples as floats (integers scaled by 2^(bits - 1)) and its format. */
struct Contents
{
    juce::AudioBuffer<float> audio;
    int bits = 0;
    bool isFloat = false;
    double sampleRate = 0.0;
};

/** Decodes a WAV file of 32-bit floats or 16- or 24-bit integers (plain or extensible format);
    empty contents if the file is not one, or is shorter than its chunks say. */
inline Contents decode (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes) || bytes.getSize() < 12 || std::memcmp (bytes.getData(), "RIFF", 4) != 0)
        return {};

    juce::MemoryInputStream in (bytes, false);
    in.skipNextBytes (12);
    Contents result;
    int channels = 0;

    while (! in.isExhausted())
    {
        char id[4] {};
        in.read (id, 4);
        const auto size = (juce::uint32) in.readInt();
        const auto next = in.getPosition() + size + (size & 1);
        const auto isFormat = std::memcmp (id, "fmt ", 4) == 0, isData = std::memcmp (id, "data", 4) == 0;

        // A file cut short is not one: its samples must not come back padded with zeros.
        if ((isFormat || isData) && (juce::int64) size > in.getNumBytesRemaining())
            return {};

        if (isFormat)
        {
            auto format = (int) (juce::uint16) in.readShort();
            channels = in.readShort();
            result.sampleRate = in.readInt();
            in.skipNextBytes (6);
            result.bits = in.readShort();

            // WAVE_FORMAT_EXTENSIBLE: the real format is the first two bytes of the sub-format GUID.
            if (format == 0xfffe && size >= 40)
            {
                in.skipNextBytes (8);
                format = (int) (juce::uint16) in.readShort();
            }

            result.isFloat = format == 3;

            if (! (format == 3 && result.bits == 32) && ! (format == 1 && (result.bits == 16 || result.bits == 24)))
                return {};
        }
        else if (isData && channels > 0 && result.bits > 0)
        {
            const auto bytesPerSample = result.bits / 8;
            const auto frames = (int) (size / (juce::uint32) (channels * bytesPerSample));
            const auto scale = 1.0f / (float) (1 << (result.bits - 1));
            result.audio.setSize (channels, frames);

            for (int k = 0; k < frames; ++k)
            {
                for (int ch = 0; ch < channels; ++ch)
                {
                    float value = 0.0f;

                    if (result.isFloat)
                    {
                        value = in.readFloat();
                    }
                    else
                    {
                        // Little-endian two's complement, sign-extended from its top byte.
                        juce::uint8 b[3] {};
                        in.read (b, bytesPerSample);
                        const auto top = (int) (juce::int8) b[bytesPerSample - 1];
                        const auto integer = bytesPerSample == 2 ? top * 256 + b[0]
                                                                 : top * 65536 + b[1] * 256 + b[0];
                        value = (float) integer * scale;
                    }

                    result.audio.setSample (ch, k, value);
                }
            }

            return result;
        }

        in.setPosition (next);
    }

    return {};
}

/** The samples of a WAV file that decode() reads; an empty buffer if the file is not one. */
inline juce::AudioBuffer<float> read (const juce::File& file)
{
    return decode (file).audio;
}

} // namespace floatwav
