/*
    Glazewheel: a stereo flanger.

    The plug-in's single source unit, top to bottom: the parameters made from the parameter table
    (ParameterTable.h), the processor (RaverIrirera) with its state handling, the editor
    (DonutEditor) with its artwork, and the factory. The processor drives the engine
    (FlangerEngine.h); the shims for the JUCE versions it builds against are in JuceCompat.h. The
    checks that a restored state passes before JUCE reads it are in StateText.h and
    StateValues.h, and the LFO's values, computed several at a time and exact to the bit, in
    Lfo.h. Everything has internal linkage; the only way in is createPluginFilter().
*/

#include "FlangerEngine.h"
#include "ParameterTable.h"
#include "StateText.h"
#include "StateValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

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
/*  RaverIrirera keeps its name, and the state type its name too (ParameterSettings::stateType):
    hosts and the sessions they have stored depend on them. The state type is the root tag of
    every state a host has saved, and a state with another root is ignored, so renaming either
    would lose every saved session. However tempting a clearer name, neither changes. */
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

    juce::AudioProcessorEditor* createEditor() override; // defined after DonutEditor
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

//==============================================================================
/*  The window's constants. The column table places both the knobs and their captions. */
namespace Layout
{
    constexpr int width = 540;
    constexpr int height = 370;

    constexpr std::array<int, numParameters> columnX { 19, 147, 275, 403 };
    constexpr int columnWidth = 118;

    constexpr int knobY = 278;
    constexpr int knobHeight = 80;
    constexpr int valueBoxWidth = 76;
    constexpr int valueBoxHeight = 23;
    constexpr juce::uint32 knobFill = 0xffff83bb;
}

namespace Artwork
{
    constexpr juce::uint32 background = 0xff291826;
    constexpr juce::uint32 text = 0xffffe4ef;

    constexpr const char* subtitle = "Stereo flanger";
    constexpr float titleHeight = 29.0f, subtitleHeight = 15.0f, captionHeight = 14.0f;
    constexpr int titleY = 12, titleBandHeight = 36;
    constexpr int subtitleY = 49, subtitleBandHeight = 20;
    constexpr int captionY = 256, captionBandHeight = 20;

    constexpr float centreX = 270.0f;

    constexpr juce::uint32 doughTop = 0xfff5be79, doughBottom = 0xffa85d43;
    constexpr float doughTopY = 89.0f, doughBottomY = 260.0f;
    const juce::Rectangle<float> doughOuter { 177.0f, 86.0f, 186.0f, 174.0f };
    const juce::Rectangle<float> doughHole { 240.0f, 140.0f, 60.0f, 58.0f };

    constexpr juce::uint32 icingTop = 0xffffa6cf, icingBottom = 0xffed5299;
    constexpr float icingTopY = 93.0f, icingBottomY = 243.0f;
    const juce::Rectangle<float> icingHole { 238.0f, 138.0f, 64.0f, 57.0f };
    constexpr int icingPoints = 160;
    constexpr float twoPi = 6.2831855f;
    constexpr float icingCentreY = 165.0f;
    constexpr float icingRadiusX = 86.0f, icingRadiusY = 76.0f;
    constexpr float wobble7 = 1.4f, wobble11 = 2.1f;

    constexpr int numSprinkles = 35;
    constexpr float goldenAngle = 2.3999631f;
    constexpr int sprinkleMinRadius = 43, sprinkleRadiusStep = 13, sprinkleRadiusSpan = 30;
    constexpr float sprinkleSquash = 0.88f;
    constexpr float sprinkleTurn = 1.29f, sprinkleHalfLength = 4.3f, sprinkleThickness = 3.3f;
    constexpr std::array<juce::uint32, 5> sprinklePalette { 0xfffff4db, 0xff99e7e1, 0xffffdc73, 0xff9f59a9, 0xffff6170 };
}

//==============================================================================
class DonutEditor final : public juce::AudioProcessorEditor
{
public:
    DonutEditor (juce::AudioProcessor& processorToEdit, juce::AudioProcessorValueTreeState& parameters)
        : AudioProcessorEditor (processorToEdit)
    {
        for (size_t i = 0; i < numParameters; ++i)
        {
            auto& knob = sliders[i];
            knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, Layout::valueBoxWidth, Layout::valueBoxHeight);
            knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (Layout::knobFill));
            knob.setName (parameterTable[i].name);
            knob.setTitle (parameterTable[i].name); // what a screen reader announces; draws nothing
            addAndMakeVisible (knob);

            attachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, parameterTable[i].id, knob);
        }

        setSize (Layout::width, Layout::height);
    }

    void paint (juce::Graphics& g) override
    {
        using namespace Artwork;

        g.fillAll (juce::Colour (background));

        g.setColour (juce::Colour (text));
        g.setFont (JuceCompat::makeFont (titleHeight, juce::Font::bold));
        g.drawText (JucePlugin_Name, juce::Rectangle<int> (0, titleY, getWidth(), titleBandHeight), juce::Justification::centred, true);

        g.setFont (JuceCompat::makeFont (subtitleHeight, juce::Font::plain));
        g.drawText (subtitle, juce::Rectangle<int> (0, subtitleY, getWidth(), subtitleBandHeight), juce::Justification::centred, true);

        paintDough (g);
        paintIcing (g);
        paintSprinkles (g);

        g.setColour (juce::Colour (text));
        g.setFont (JuceCompat::makeFont (captionHeight, juce::Font::plain));

        for (size_t i = 0; i < numParameters; ++i)
            g.drawText (parameterTable[i].name,
                        juce::Rectangle<int> (Layout::columnX[i], captionY, Layout::columnWidth, captionBandHeight),
                        juce::Justification::centred, true);
    }

    void resized() override
    {
        for (size_t i = 0; i < numParameters; ++i)
            sliders[i].setBounds (Layout::columnX[i], Layout::knobY, Layout::columnWidth, Layout::knobHeight);
    }

private:
    /** Fills a path with a vertical gradient down the artwork's centre line. */
    static void fillWithGradient (juce::Graphics& g, const juce::Path& path,
                                  juce::uint32 top, float topY, juce::uint32 bottom, float bottomY)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (top), Artwork::centreX, topY,
                                                 juce::Colour (bottom), Artwork::centreX, bottomY, false));
        g.fillPath (path);
    }

    static void paintDough (juce::Graphics& g)
    {
        using namespace Artwork;

        juce::Path dough;
        dough.setUsingNonZeroWinding (false);
        dough.addEllipse (doughOuter);
        dough.addEllipse (doughHole);

        fillWithGradient (g, dough, doughTop, doughTopY, doughBottom, doughBottomY);
    }

    static void paintIcing (juce::Graphics& g)
    {
        using namespace Artwork;

        juce::Path icing;
        icing.setUsingNonZeroWinding (false);

        for (int i = 0; i < icingPoints; ++i)
        {
            const auto a = ((float) i * twoPi) / (float) icingPoints;
            const auto w = std::cos (7.0f * a) * wobble7 + std::sin (11.0f * a) * wobble11;
            const auto x = std::cos (a) * (icingRadiusX + w) + centreX;
            const auto y = std::sin (a) * (icingRadiusY + w) + icingCentreY;

            if (i == 0)
                icing.startNewSubPath (x, y);
            else
                icing.lineTo (x, y);
        }

        icing.closeSubPath();
        icing.addEllipse (icingHole);

        fillWithGradient (g, icing, icingTop, icingTopY, icingBottom, icingBottomY);
    }

    static void paintSprinkles (juce::Graphics& g)
    {
        using namespace Artwork;

        for (int j = 0; j < numSprinkles; ++j)
        {
            const auto a = (float) j * goldenAngle;
            const auto r = (float) (sprinkleMinRadius + (sprinkleRadiusStep * j) % sprinkleRadiusSpan);
            const auto cx = std::cos (a) * r + centreX;
            const auto cy = std::sin (a) * (r * sprinkleSquash) + icingCentreY;

            const auto b = (float) j * sprinkleTurn;
            const auto dx = std::cos (b) * sprinkleHalfLength;
            const auto dy = std::sin (b) * sprinkleHalfLength;

            g.setColour (juce::Colour (sprinklePalette[(size_t) j % sprinklePalette.size()]));
            g.drawLine (cx - dx, cy - dy, cx + dx, cy + dy, sprinkleThickness);
        }
    }

    std::array<juce::Slider, numParameters> sliders;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numParameters> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DonutEditor)
};

juce::AudioProcessorEditor* RaverIrirera::createEditor()
{
    return new DonutEditor (*this, parameters);
}

} // namespace

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RaverIrirera();
}
