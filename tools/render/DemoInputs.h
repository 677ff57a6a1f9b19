#pragma once

/*  The inputs that --make-demo writes.
    Included by the renderer's one source unit; everything here has internal linkage. */

#include "WholeFile.h"
#include "plugin/JuceCompat.h"

#include <memory>
#include <vector>

namespace
{

/*  The demo's input: a bar of synthesised drums under a sawtooth chord, and white noise, in which
    the flanger's comb notches show as sweeping stripes. */
inline void writeDemoInputs (const juce::File& directory)
{
    if (! directory.createDirectory())
        throw Failure { "cannot create " + directory.getFullPathName() };

    // Both files are put in place together, once both are whole; other files there stay.
    constexpr double rate = 48000.0;
    WholeFiles::Batch batch;
    std::vector<std::unique_ptr<WholeFile>> files;

    const auto write = [&] (const juce::String& name, const juce::AudioBuffer<float>& audio)
    {
        auto& file = *files.emplace_back (std::make_unique<WholeFile> (batch, directory.getChildFile (name)));
        auto writer = JuceCompat::createWavWriter (file.createStream(), rate, audio.getNumChannels(), 24);

        if (writer == nullptr)
            throw Failure { "cannot write a 24-bit WAV at " + juce::String (rate) + " Hz" };

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            file.markFailed();
    };

    juce::Random random (2026);
    const auto pi = juce::MathConstants<double>::pi;

    // 120 bpm, one 4/4 bar twice: kick on 1 and 3, snare on 2 and 4, hats on every eighth.
    const auto beat = (int) (rate / 2.0);
    juce::AudioBuffer<float> groove (2, beat * 8);
    groove.clear();

    for (int b = 0; b < 8; ++b)
    {
        for (int k = 0; k < beat; ++k)
        {
            const auto t = k / rate;
            auto s = 0.0;

            if (b % 2 == 0)
                s += 0.9 * std::sin (2.0 * pi * (50.0 * t + 60.0 * (1.0 - std::exp (-t * 30.0)) / 30.0)) * std::exp (-t * 9.0);
            else
                s += 0.5 * (random.nextFloat() * 2.0 - 1.0) * std::exp (-t * 18.0);

            if (k % (beat / 2) < (int) (rate * 0.03))
                s += 0.15 * (random.nextFloat() * 2.0 - 1.0) * std::exp (-(k % (beat / 2)) / rate * 120.0);

            // A low sawtooth triad (A, C sharp, E), slightly detuned between the channels.
            const auto absolute = (b * beat + k) / rate;
            double chordL = 0.0, chordR = 0.0;

            for (const auto f : { 110.0, 138.59, 164.81 })
            {
                chordL += 2.0 * std::fmod (absolute * f, 1.0) - 1.0;
                chordR += 2.0 * std::fmod (absolute * f * 1.003, 1.0) - 1.0;
            }

            groove.setSample (0, b * beat + k, (float) (0.6 * s + 0.08 * chordL));
            groove.setSample (1, b * beat + k, (float) (0.6 * s + 0.08 * chordR));
        }
    }

    write ("groove.wav", groove);

    juce::AudioBuffer<float> noise (2, (int) (rate * 4.0));

    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < noise.getNumSamples(); ++k)
            noise.setSample (ch, k, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    write ("noise.wav", noise);

    for (const auto& file : files)
        file->throwIfFailed();

    batch.commit();
}

} // namespace
