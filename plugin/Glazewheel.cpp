/*
    Glazewheel: a stereo flanger.

    The plug-in's single source unit, top to bottom: the parameters made from the parameter table
    (ParameterTable.h), the processor (RaverIrirera) with its state handling, and the factory. The
    processor drives the engine (FlangerEngine.h) and creates the editor (DonutEditor.h); the
    shims for the JUCE versions it builds against are in JuceCompat.h. The checks that a restored
    state passes before JUCE reads it are in StateText.h and StateValues.h, and the LFO's values,
    computed several at a time and exact to the bit, in Lfo.h. Everything has internal linkage;
    the only way in is createPluginFilter().
*/

#include "DonutEditor.h"
#include "FlangerEngine.h"
#include "ParameterTable.h"
#include "StateText.h"
#include "StateValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>

namespace
{

//==============================================================================
/*  The parameters: one per row of the parameter table, in its order, with the settings that
    every row shares. */
using namespace glazewheel;

namespace ParameterSettings
{
    constexpr int versionHint = 1;
    constexpr float interval = 0.01f;
    const juce::Identifier stateType { "RaverIrirera" };
}

/*  An AudioParameterFloat that never takes a non-finite value. A host can automate a NaN, which
    would stop the LFO or fill the delay line with NaN for good, so a non-finite value leaves the
    parameter where it is. Finite values go through the range's own snapping, untouched.
*/
class FiniteParameter final : public juce::AudioParameterFloat
{
public:
    explicit FiniteParameter (const ParameterRow& row)
        : AudioParameterFloat (juce::ParameterID { row.id, ParameterSettings::versionHint },
                               row.name,
                               makeRange (row, *this),
                               row.defaultValue,
                               juce::AudioParameterFloatAttributes {})
    {
    }

private:
    static juce::NormalisableRange<float> makeRange (const ParameterRow& row, const FiniteParameter& owner)
    {
        const juce::NormalisableRange<float> legal (row.minimum, row.maximum, ParameterSettings::interval, row.skew);

        juce::NormalisableRange<float> range (row.minimum, row.maximum, nullptr, nullptr,
                                              [legal, &owner] (float, float, float v)
                                              {
                                                  return std::isfinite (v) ? legal.snapToLegalValue (v) : owner.get();
                                              });
        range.interval = legal.interval;
        range.skew = legal.skew;
        range.symmetricSkew = legal.symmetricSkew;
        return range;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteParameter)
};

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& row : parameterTable)
        layout.add (std::make_unique<FiniteParameter> (row));

    return layout;
}

//==============================================================================
/*  The processor. What must never change is the state type's string, "RaverIrirera"
    (ParameterSettings::stateType): it is the root tag of every state a host has saved, and a state
    with another root is ignored, so a new string would lose every stored session. The class's own
    name has internal linkage, like everything in this unit, and reaches no host or session; it
    stays as it is all the same. */
class RaverIrirera final : public juce::AudioProcessor
{
public:
    RaverIrirera()
        : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true).withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameters (*this, nullptr, ParameterSettings::stateType, createParameterLayout())
    {
        for (size_t i = 0; i < numParameters; ++i)
            rawValues[i] = parameters.getRawParameterValue (parameterTable[i].id);
    }

    //==============================================================================
    const juce::String getName() const override { return JucePlugin_Name; }

    void prepareToPlay (double sampleRate, int) override
    {
        engine.prepare (sampleRate, loadRawValues());
    }

    void releaseResources() override {}

    using AudioProcessor::processBlock;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        engine.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), loadRawValues());
    }

    void reset() override
    {
        engine.reset();
    }

    //==============================================================================
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto input = layouts.getMainInputChannelSet();
        const auto output = layouts.getMainOutputChannelSet();

        if (input != output)
            return false;

        return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
    }

    double getTailLengthSeconds() const override { return 1.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override { return new DonutEditor (*this, parameters); }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override
    {
        if (auto xml = parameters.copyState().createXml())
            copyXmlToBinary (*xml, destData);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        if (auto xml = restorableState (data, sizeInBytes, parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
    }

private:
    /** The four raw values, one atomic load each: read once per block, they are the engine's
        targets (and in prepareToPlay its starting values). */
    FlangerEngine::Values loadRawValues() const noexcept
    {
        FlangerEngine::Values values {};

        for (size_t i = 0; i < numParameters; ++i)
            values[i] = rawValues[i]->load();

        return values;
    }

    juce::AudioProcessorValueTreeState parameters;
    std::array<std::atomic<float>*, numParameters> rawValues {};

    // Only prepareToPlay, processBlock and reset touch the engine.
    FlangerEngine engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RaverIrirera)
};

} // namespace

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RaverIrirera();
}
