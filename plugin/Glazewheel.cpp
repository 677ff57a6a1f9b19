/*
    Glazewheel: a stereo flanger.

    The plug-in's single source unit, top to bottom: the shims for the JUCE versions it builds
    against, the parameters made from the parameter table (ParameterTable.h), the engine's
    constants, the processor (RaverIrirera) with its engine and state handling, the editor
    (DonutEditor) with its artwork, and the factory. Both classes have internal linkage; the only
    way in is createPluginFilter(). The checks that a restored state passes before JUCE reads it
    are in StateText.h and StateValues.h, which have internal linkage too.
*/

#include "ParameterTable.h"
#include "StateText.h"
#include "StateValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

//==============================================================================
/*  The few places where the JUCE versions we build against differ in something we rely on.
    JUCE 8 is the reference; each shim gives JUCE 7 the same behaviour.
*/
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
}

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
/*  The engine's constants, each in the precision in which it takes part in the arithmetic. */
namespace Engine
{
    constexpr double one = 1.0;
    constexpr double secondsPerMillisecond = 0.001;
    constexpr float delayLineSpanMs = 12.0f;
    constexpr int delayLinePadding = 2;
    constexpr int minDelayLineLength = 4;
    constexpr int numDelayLineChannels = 2;
    constexpr double rampSeconds = 0.025;
    constexpr float percent = 0.01f;
    constexpr float sweepWidthMs = 10.65f;
    constexpr float minDelayMs = 0.35f;
    constexpr float minDelaySamples = 1.0f;
    constexpr double channelShiftCycles = 0.25;
    constexpr double twoPi = 6.283185307179586;
    constexpr double sineScale = 0.5;
}

//==============================================================================
class RaverIrirera final : public juce::AudioProcessor
{
public:
    RaverIrirera()
        : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameters (*this, nullptr, ParameterSettings::stateType, createParameterLayout())
    {
        for (size_t i = 0; i < numParameters; ++i)
            rawValues[i] = parameters.getRawParameterValue (parameterTable[i].id);
    }

    //==============================================================================
    const juce::String getName() const override                 { return JucePlugin_Name; }

    void prepareToPlay (double sampleRate, int) override
    {
        inverseSampleRate = Engine::one / sampleRate;
        samplesPerMillisecond = (float) (sampleRate * Engine::secondsPerMillisecond);

        const auto length = (int) std::ceil (samplesPerMillisecond * Engine::delayLineSpanMs) + Engine::delayLinePadding;
        delayLine.setSize (Engine::numDelayLineChannels, std::max (length, Engine::minDelayLineLength));
        delayLine.clear();

        lfoPhase = 0.0;
        writePosition = 0;

        for (size_t i = 0; i < numParameters; ++i)
        {
            smoothers[i].reset (sampleRate, Engine::rampSeconds);
            smoothers[i].setCurrentAndTargetValue (rawValues[i]->load());
        }
    }

    void releaseResources() override {}

    using AudioProcessor::processBlock;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        juce::ScopedNoDenormals noDenormals;

        // An empty delay line means prepareToPlay has not run yet.
        if (delayLine.getNumSamples() == 0)
            return;

        for (size_t i = 0; i < numParameters; ++i)
        {
            const auto target = rawValues[i]->load();

            // The parameters never hold a non-finite value, but the engine must survive one anyway.
            if (std::isfinite (target))
                JuceCompat::setTargetValue (smoothers[i], target);
        }

        const auto numSamples = buffer.getNumSamples();

        if (numSamples == 0)
            return;

        auto* const* channels = buffer.getArrayOfWritePointers();
        const auto numChannels = buffer.getNumChannels();

        // Work in chunks, in two passes: the smoothers and the LFO first, then each channel's delay
        // line. Every value is computed exactly as sample-by-sample processing would compute it;
        // splitting the passes only keeps the sine calls out of the delay line's dependency chain.
        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const auto count = std::min (chunkSize, numSamples - start);
            const auto firstWritePosition = writePosition;

            advanceModulation (count, numChannels);

            for (int ch = 0; ch < numChannels; ++ch)
                runDelayLine (channels[ch] + start, ch, count, firstWritePosition);
        }
    }

    void reset() override
    {
        delayLine.clear();
        lfoPhase = 0.0;
        writePosition = 0;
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

    double getTailLengthSeconds() const override                { return 1.0; }
    bool acceptsMidi() const override                           { return false; }
    bool producesMidi() const override                          { return false; }

    juce::AudioProcessorEditor* createEditor() override;        // defined after DonutEditor
    bool hasEditor() const override                             { return true; }

    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return {}; }
    void changeProgramName (int, const juce::String&) override  {}

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override
    {
        if (auto xml = parameters.copyState().createXml())
            copyXmlToBinary (*xml, destData);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        if (! hasWellFormedText (data, sizeInBytes))
            return;

        auto xml = getXmlFromBinary (data, sizeInBytes);

        if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
            return;

        dropUnusableValues (*xml);
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
    }

private:
    static constexpr int chunkSize = 64;

    /** x - floor (x). The phase plus one increment lies in [0, 2) at any usual sample rate, and
        there the result is x or x - 1 (an exact subtraction), so floor is needed only beyond. */
    static double wrapPhase (double x) noexcept
    {
        if (x >= 0.0 && x < 1.0)
            return x;

        if (x >= 1.0 && x < 2.0)
            return x - 1.0;

        return x - std::floor (x);
    }

    /** Steps the smoothers, the LFO and the write position through count samples, keeping each
        sample's factors and each channel's LFO value for runDelayLine. While the depth, feedback
        and mix smoothers rest, every sample's factors are the same, so only the first is kept. */
    void advanceModulation (int count, int numChannels) noexcept
    {
        const auto length = delayLine.getNumSamples();

        chunk.factorsAreConstant = ! (smoothers[depthIndex].isSmoothing()
                                      || smoothers[feedbackIndex].isSmoothing()
                                      || smoothers[mixIndex].isSmoothing());

        for (int k = 0; k < count; ++k)
        {
            const auto rate = smoothers[rateIndex].getNextValue();

            if (k == 0 || ! chunk.factorsAreConstant)
            {
                const auto depth    = smoothers[depthIndex].getNextValue();
                const auto feedback = smoothers[feedbackIndex].getNextValue();
                const auto mix      = smoothers[mixIndex].getNextValue();

                chunk.depthFactor[k] = (depth * Engine::percent) * Engine::sweepWidthMs;
                chunk.feedbackFactor[k] = feedback * Engine::percent;
                chunk.mixFactor[k] = mix * Engine::percent;
            }

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto s = std::sin (((double) ch * Engine::channelShiftCycles + lfoPhase) * Engine::twoPi);
                chunk.lfo[(size_t) ch][(size_t) k] = (float) (s * Engine::sineScale + Engine::sineScale);
            }

            lfoPhase = wrapPhase ((double) rate * inverseSampleRate + lfoPhase);

            if (++writePosition == length)
                writePosition = 0;
        }
    }

    void runDelayLine (float* samples, int ch, int count, int position) noexcept
    {
        if (chunk.factorsAreConstant)
            runDelayLine<true> (samples, ch, count, position);
        else
            runDelayLine<false> (samples, ch, count, position);
    }

    /** Runs count samples of one channel through its delay line, in place. */
    template <bool constantFactors>
    void runDelayLine (float* samples, int ch, int count, int position) noexcept
    {
        const auto factorAt = [] (const float* factors, int k) { return factors[constantFactors ? 0 : k]; };
        const auto length = delayLine.getNumSamples();
        const auto lengthAsFloat = (float) length;
        auto* line = delayLine.getWritePointer (ch);
        const auto& lfo = chunk.lfo[(size_t) ch];

        for (int k = 0; k < count; ++k)
        {
            const auto delayMs = lfo[(size_t) k] * factorAt (chunk.depthFactor, k) + Engine::minDelayMs;
            auto delaySamples = delayMs * samplesPerMillisecond;

            if (! (delaySamples > Engine::minDelaySamples))
                delaySamples = Engine::minDelaySamples;

            auto readPosition = (float) position - delaySamples;

            if (readPosition < 0.0f)
                readPosition += lengthAsFloat;

            // The read position lies in [0, length], so one conditional step is the modulo.
            const auto whole = (int) readPosition;
            const auto frac = readPosition - (float) whole;
            const auto i0 = whole < length ? whole : whole - length;
            const auto i1 = i0 + 1 < length ? i0 + 1 : i0 + 1 - length;

            const auto a = line[i0];
            const auto b = line[i1];
            const auto delayed = (b - a) * frac + a;

            const auto x = samples[k];
            const auto recirculated = delayed * factorAt (chunk.feedbackFactor, k) + x;

            // A non-finite input (or an overflow) written here would circulate for ever.
            line[position] = std::isfinite (recirculated) ? recirculated : 0.0f;
            samples[k] = (delayed - x) * factorAt (chunk.mixFactor, k) + x;

            if (++position == length)
                position = 0;
        }
    }

    juce::AudioProcessorValueTreeState parameters;
    std::array<std::atomic<float>*, numParameters> rawValues {};

    // Engine state: only prepareToPlay, processBlock and reset touch it.
    juce::AudioBuffer<float> delayLine;
    std::array<juce::SmoothedValue<float>, numParameters> smoothers;
    double lfoPhase = 0.0;
    double inverseSampleRate = 0.0;
    float samplesPerMillisecond = 0.0f;
    int writePosition = 0;

    // Per-sample values of the chunk in progress, shared by the two passes of processBlock.
    struct Chunk
    {
        float depthFactor[chunkSize], feedbackFactor[chunkSize], mixFactor[chunkSize];
        bool factorsAreConstant = false;
        std::array<std::array<float, chunkSize>, Engine::numDelayLineChannels> lfo;
    };

    Chunk chunk {};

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
            knob.setTitle (parameterTable[i].name);   // what a screen reader announces; draws nothing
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
