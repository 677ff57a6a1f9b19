#pragma once

// Small helpers for driving the plug-in in-process through the plain AudioProcessor interface, as
// JUCE's plug-in client does. Nothing here knows the plug-in's classes.

#include "ParameterFacts.h"
#include "SameBits.h"
#include "StateBytes.h"
#include "WhiteNoise.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace harness
{

/** The tests' own account of the parameters (support/ParameterFacts.h). */
using support::ParameterFacts;
using support::parameters;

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

/** Gives the plug-in mono in and out (one channel) or stereo in and out (two), as a host would;
    false if it refuses. */
inline bool useChannels (juce::AudioProcessor& p, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses = { set };
    layout.outputBuses = { set };
    return p.setBusesLayout (layout);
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

/** Uniform white noise in [-level, level], the same for the same seed (support::whiteNoise). */
inline juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed, float level = 1.0f)
{
    const auto channelData = support::whiteNoise (channels, samples, seed, level);
    juce::AudioBuffer<float> b (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        b.copyFrom (ch, 0, channelData[(size_t) ch].data(), samples);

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

inline juce::MemoryBlock memoryBlockOf (const support::Bytes& bytes)
{
    return { bytes.data(), bytes.size() };
}

/** A state blob around an XML text, in UTF-8. */
inline juce::MemoryBlock blobFromText (const juce::String& text)
{
    return memoryBlockOf (support::xmlBlob (text.toStdString()));
}

/** Whether two buffers hold the same samples, bit for bit. */
inline bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (! support::sameBits (a.getReadPointer (ch), b.getReadPointer (ch), (size_t) a.getNumSamples()))
            return false;

    return true;
}

} // namespace harness
