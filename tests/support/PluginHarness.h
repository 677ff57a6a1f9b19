#pragma once

// Small helpers for driving the plug-in in-process through the plain AudioProcessor interface, as
// JUCE's plug-in client does. Nothing here knows the plug-in's classes.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <random>


namespace harness
{

/** Parameter IDs and values in their own units, as the plug-in documents them. */
struct ParameterFacts
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
};

constexpr std::array<ParameterFacts, 4> parameters
{{
    { "rate",     "Rate (Hz)",     0.05f,   5.0f,  0.28f },
    { "depth",    "Depth (%)",     0.0f,  100.0f, 75.0f  },
    { "feedback", "Feedback (%)", -90.0f,  90.0f, 48.0f  },
    { "mix",      "Mix (%)",       0.0f,  100.0f, 50.0f  }
}};

inline std::unique_ptr<juce::AudioProcessor> createPlugin()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

inline juce::RangedAudioParameter& parameter (juce::AudioProcessor& p, int index)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
    jassert (ranged != nullptr);
    return *ranged;
}

/** The value a parameter holds, in its own units. */
inline float plainValue (juce::AudioProcessor& p, int index)
{
    auto& param = parameter (p, index);
    return param.convertFrom0to1 (param.getValue());
}

/** Sets a parameter to a value in its own units, as the editor or a host would. */
inline void setPlain (juce::AudioProcessor& p, int index, float value)
{
    auto& param = parameter (p, index);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

/** Sets all four parameters, in table order, to values in their own units. */
inline void setAll (juce::AudioProcessor& p, std::array<float, 4> values)
{
    for (int i = 0; i < 4; ++i)
        setPlain (p, i, values[(size_t) i]);
}

inline std::array<float, 4> plainValues (juce::AudioProcessor& p)
{
    return { plainValue (p, 0), plainValue (p, 1), plainValue (p, 2), plainValue (p, 3) };
}

/** Uniform white noise in [-level, level], the same for the same seed. */
inline juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed, float level = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    juce::AudioBuffer<float> b (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int k = 0; k < samples; ++k)
            b.setSample (ch, k, dist (rng));

    return b;
}

inline juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void loadState (juce::AudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A state blob around an XML text: magic, length, text, terminator. */
inline juce::MemoryBlock blobFromText (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    const auto utf8 = text.toUTF8();
    const auto length = (int) utf8.sizeInBytes() - 1;
    out.writeInt (length);
    out.write (utf8.getAddress(), (size_t) length);
    out.writeByte (0);
    return out.getMemoryBlock();
}

} // namespace harness
