#pragma once

/*  What the renderer takes from an input file's header, checked against what the file holds before
    anything is rendered or written. A header can claim anything: a sample rate of 2^31 - 1 Hz, or
    a data chunk of 0xFFFFFFFF bytes (or, in an RF64 file, 2^63 - 1 frames) in a file of a few
    hundred bytes, which JUCE's readers believe, filling the frames that are not there with
    silence. Included by the renderer's one source unit; everything here has internal linkage. */

#include "Failure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{

namespace InputBounds
{
    constexpr double lowestRate = 1.0, highestRate = 768000.0;
}

/*  Where the first sample frame of a WAV file (RIFF, RF64 or BW64) or an AIFF file (AIFF or AIFC)
    starts: the data of its first data chunk (SSND for AIFF, after the chunk's own offset). None
    for other kinds of file, whose decoders take the length from the stream (FLAC's header, Ogg's
    last page), and for chunks that cannot be walked. */
inline std::optional<juce::int64> sampleDataStart (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    const auto size = in.getTotalLength();
    char id[4] {};
    const auto readId = [&]
    { return in.read (id, 4) == 4; };
    const auto is = [&] (const char* name)
    { return std::memcmp (id, name, 4) == 0; };

    if (! readId())
        return {};

    const auto isWav = is ("RIFF") || is ("RF64") || is ("BW64");
    const auto isAiff = is ("FORM");
    in.skipNextBytes (4);

    if (! readId() || ! ((isWav && is ("WAVE")) || (isAiff && (is ("AIFF") || is ("AIFC")))))
        return {};

    for (auto position = (juce::int64) 12; position + 8 <= size;)
    {
        if (! in.setPosition (position) || ! readId())
            return {};

        const auto length = (juce::int64) (juce::uint32) (isWav ? in.readInt() : in.readIntBigEndian());

        if (isWav && is ("data"))
            return position + 8;

        if (isAiff && is ("SSND"))
            return position + 16 + (juce::int64) (juce::uint32) in.readIntBigEndian();

        position += 8 + length + (length & 1);
    }

    return {};
}

/** The sample frames that the file's bytes hold, for a WAV or AIFF file of whole bytes per frame;
    none where that cannot be told. */
inline std::optional<juce::int64> framesHeld (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto start = sampleDataStart (file);
    const auto bytesPerFrame = (juce::int64) reader.numChannels * reader.bitsPerSample / 8;

    if (! start.has_value() || reader.bitsPerSample % 8 != 0 || bytesPerFrame <= 0)
        return {};

    return std::max ((juce::int64) 0, file.getSize() - *start) / bytesPerFrame;
}

/** Refuses an input whose rate or channels the render cannot take, before anything is made. */
inline void checkInputFormat (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto rate = reader.sampleRate;

    if (! (rate >= InputBounds::lowestRate && rate <= InputBounds::highestRate))
    {
        // A header's rate is a whole number, which juce::String would give in floating-point form.
        const auto whole = std::abs (rate) < 1.0e15 ? std::llround (rate) : 0;
        const auto text = std::abs (rate - (double) whole) < 1.0e-9 ? juce::String ((juce::int64) whole) : juce::String (rate);
        throw Failure { file.getFullPathName() + " gives a sample rate of " + text + " Hz; only rates from 1 Hz to 768 kHz are rendered" };
    }

    if (reader.numChannels != 1 && reader.numChannels != 2)
        throw Failure { "the input has " + juce::String ((int) reader.numChannels) + " channels; only mono and stereo are processed" };
}

/** The frames to render from the input: those its header declares, or the fewer that its bytes
    hold, saying so in one line (as other tools do with a recording cut short). */
inline juce::int64 inputFramesToRender (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto declared = reader.lengthInSamples;
    const auto held = framesHeld (file, reader);

    if (! held.has_value() || *held >= declared)
        return std::max ((juce::int64) 0, declared);

    std::fprintf (stderr, "glazewheel-render: warning: %s declares %lld sample frames but holds %lld; rendering the %lld it holds\n",
                  file.getFullPathName().toRawUTF8(), (long long) declared, (long long) *held, (long long) *held);
    return *held;
}

/** The frames of the output: the input's and the tail's; refused when the output would be longer
    than a file can be. */
inline juce::int64 outputFrames (juce::int64 inputFrames, juce::int64 tailFrames, int channels, int bits)
{
    constexpr auto largest = std::numeric_limits<juce::int64>::max();
    const auto bytesPerFrame = (juce::int64) channels * bits / 8;

    if (inputFrames > largest - tailFrames || inputFrames + tailFrames > (largest - 1024) / bytesPerFrame)
        throw Failure { "the output would hold " + juce::String (inputFrames) + " + " + juce::String (tailFrames)
                        + " sample frames, more than a file can" };

    return inputFrames + tailFrames;
}

} // namespace
