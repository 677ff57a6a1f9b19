/*
    Glazewheel: a stereo flanger.

    The plug-in's single source unit, top to bottom: the shims for the JUCE versions it builds
    against, the parameters made from the parameter table (ParameterTable.h), the engine's
    constants, the processor (RaverIrirera) with its engine and state handling, the editor
    (DonutEditor) with its artwork, and the factory. Both classes have internal linkage; the only
    way in is createPluginFilter(). The checks that a restored state passes before JUCE reads it
    are in StateText.h and StateValues.h, and the LFO's values, computed several at a time and
    exact to the bit, in Lfo.h; all have internal linkage too.
*/

#include "Lfo.h"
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
}

//==============================================================================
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

        // Work in chunks, in passes: the smoothers, the LFO and the write positions first, then
        // each channel's delay line. Every value is computed exactly as sample-by-sample processing
        // would compute it; the passes only let independent work run side by side.
        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const auto count = std::min (chunkSize, numSamples - start);

            advanceModulation (count, numChannels);

            for (int ch = 0; ch < numChannels; ++ch)
                runDelayLine (channels[ch] + start, ch, count);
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
    static constexpr int chunkSize = 64;

    /** Steps the smoothers, the LFO and the write position through count samples, keeping each
        sample's factors, LFO values and write position for runDelayLine. While the depth, feedback
        and mix smoothers rest, every sample's factors are the same, so only the first is kept. */
    void advanceModulation (int count, int numChannels) noexcept
    {
        chunk.factorsAreConstant = ! (smoothers[depthIndex].isSmoothing()
                                      || smoothers[feedbackIndex].isSmoothing()
                                      || smoothers[mixIndex].isSmoothing());

        const auto steps = chunk.factorsAreConstant ? 1 : count;
        const auto depth = nextValues (depthIndex, steps);
        const auto feedback = nextValues (feedbackIndex, steps);
        const auto mix = nextValues (mixIndex, steps);

        for (int k = 0; k < steps; ++k)
        {
            chunk.depthFactor[k] = (depth[k] * Engine::percent) * Engine::sweepWidthMs;
            chunk.feedbackFactor[k] = feedback[k] * Engine::percent;
            chunk.mixFactor[k] = mix[k] * Engine::percent;
        }

        // The phase steps by rate / sample rate, formed once while the rate rests.
        if (smoothers[rateIndex].isSmoothing())
        {
            const auto* rate = nextValues (rateIndex, count);

            for (int k = 0; k < count; ++k)
                chunk.phaseIncrements[k] = (double) rate[k] * inverseSampleRate;
        }
        else
        {
            const auto increment = (double) smoothers[rateIndex].getNextValue() * inverseSampleRate;
            std::fill (chunk.phaseIncrements, chunk.phaseIncrements + count, increment);
        }

        advanceWritePositions (count);

        // At a resting depth of 0 the LFO value is multiplied by 0 (any finite value gives the same
        // delay, and a value that is not a number comes only with a sample rate that floors every
        // delay at one sample anyway), so only the phase moves on.
        if (chunk.factorsAreConstant && std::fpclassify (chunk.depthFactor[0]) == FP_ZERO)
        {
            Lfo::advance (lfoPhase, chunk.phaseIncrements, count);

            for (auto& values : chunk.lfo)
                std::fill (values.begin(), values.end(), 0.0f);

            return;
        }

        float* lfoValues[] { chunk.lfo[0].data(), chunk.lfo[1].data() };
        fillLfo (lfoPhase, chunk.phaseIncrements, count, numChannels, lfoValues);
    }

    /** Keeps each sample's write position, and moves the write position on. */
    void advanceWritePositions (int count) noexcept
    {
        const auto length = delayLine.getNumSamples();

        if (count <= length)
        {
            // At most one wrap: every position at once.
            for (int k = 0; k < count; ++k)
            {
                const auto position = writePosition + k;
                chunk.writePositions[k] = position < length ? position : position - length;
            }

            writePosition = (writePosition + count) % length;
            return;
        }

        auto position = writePosition;

        for (int k = 0; k < count; ++k)
        {
            chunk.writePositions[k] = position;

            if (++position == length)
                position = 0;
        }

        writePosition = position;
    }

    /** The next count values of a smoother, one per sample: stepped one at a time while it glides,
        otherwise the value it rests at. */
    const float* nextValues (size_t index, int count) noexcept
    {
        auto* values = chunk.smoothed[index].data();

        if (smoothers[index].isSmoothing())
        {
            // A local copy stays in registers; the member would be reloaded after every store.
            auto smoother = smoothers[index];

            for (int k = 0; k < count; ++k)
                values[k] = smoother.getNextValue();

            smoothers[index] = smoother;
        }
        else
        {
            std::fill (values, values + count, smoothers[index].getNextValue());
        }

        return values;
    }

    void runDelayLine (float* samples, int ch, int count) noexcept
    {
        if (chunk.factorsAreConstant)
            runDelayLine<true> (samples, ch, count);
        else
            runDelayLine<false> (samples, ch, count);
    }

    /** Runs count samples of one channel through its delay line, in place. Where each sample reads
        depends on the LFO alone, so all of the chunk's reads are placed first, side by side; then
        the line is read, fed and written, a group of samples at a time where the reads allow. */
    template <bool constantFactors>
    void runDelayLine (float* samples, int ch, int count) noexcept
    {
        const auto factorAt = [] (const float* factors, int k)
        { return factors[constantFactors ? 0 : k]; };
        const auto length = delayLine.getNumSamples();
        const auto lengthAsFloat = (float) length;
        const auto perMillisecond = samplesPerMillisecond;
        const auto* lfo = chunk.lfo[(size_t) ch].data();
        auto youngestRead = length;

        // Written without branches, so that the compiler can place several reads at once.
        for (int k = 0; k < count; ++k)
        {
            const auto delayMs = lfo[k] * factorAt (chunk.depthFactor, k) + Engine::minDelayMs;
            const auto computed = delayMs * perMillisecond;
            const auto delaySamples = computed > Engine::minDelaySamples ? computed : Engine::minDelaySamples;

            // The wrap adds 0 or the length: adding 0 changes no value here (never -0).
            const auto unwrapped = (float) chunk.writePositions[k] - delaySamples;
            const auto readPosition = unwrapped + (unwrapped < 0.0f ? lengthAsFloat : 0.0f);

            // The read position lies in [0, length], so one conditional step is the modulo.
            const auto whole = (int) readPosition;
            const auto i0 = whole < length ? whole : whole - length;
            chunk.readFraction[k] = readPosition - (float) whole;
            chunk.readIndex[k] = i0;
            chunk.nextReadIndex[k] = i0 + 1 < length ? i0 + 1 : i0 + 1 - length;

            // How many samples ago the first of the two was written.
            const auto age = chunk.writePositions[k] - i0;
            youngestRead = std::min (youngestRead, age < 0 ? age + length : age);
        }

        auto* line = delayLine.getWritePointer (ch);
        auto k = 0;

        // Four samples at a time, each group's reads before its writes. That is the sample-by-sample
        // order as long as no read sees a sample the group itself writes: while every first sample
        // read is more than four samples old (the second is one sample younger).
#if GLAZEWHEEL_X64
        if (youngestRead > 4)
            k = runGroupsOfFour<constantFactors> (line, samples, count);
#endif

        for (; k < count; ++k)
        {
            const auto a = line[chunk.readIndex[k]];
            const auto b = line[chunk.nextReadIndex[k]];
            std::tie (line[chunk.writePositions[k]], samples[k]) = feed (a, b, chunk.readFraction[k], samples[k], factorAt (chunk.feedbackFactor, k), factorAt (chunk.mixFactor, k));
        }
    }

#if GLAZEWHEEL_X64
    /** feed() for groups of four samples with SSE2, the same operations lane by lane; returns how
        many samples it ran. */
    template <bool constantFactors>
    int runGroupsOfFour (float* line, float* samples, int count) noexcept
    {
        const auto length = delayLine.getNumSamples();
        const auto* first = chunk.readIndex;
        const auto* second = chunk.nextReadIndex;
        const auto factorsAt = [] (const float* factors, int k)
        { return constantFactors ? _mm_set1_ps (factors[0]) : _mm_loadu_ps (factors + k); };
        int k = 0;

        for (; k + 4 <= count; k += 4)
        {
            const auto a = _mm_setr_ps (line[first[k]], line[first[k + 1]], line[first[k + 2]], line[first[k + 3]]);
            const auto b = _mm_setr_ps (line[second[k]], line[second[k + 1]], line[second[k + 2]], line[second[k + 3]]);
            const auto x = _mm_loadu_ps (samples + k);

            const auto delayed = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (b, a), _mm_loadu_ps (chunk.readFraction + k)), a);
            const auto recirculated = _mm_add_ps (_mm_mul_ps (delayed, factorsAt (chunk.feedbackFactor, k)), x);
            const auto magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), recirculated);
            const auto written = _mm_and_ps (recirculated, _mm_cmplt_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::infinity())));
            _mm_storeu_ps (samples + k, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (delayed, x), factorsAt (chunk.mixFactor, k)), x));

            // The four writes are side by side unless the group wraps round the line's end.
            const auto position = chunk.writePositions[k];

            if (position + 3 < length)
            {
                _mm_storeu_ps (line + position, written);
            }
            else
            {
                float values[4];
                _mm_storeu_ps (values, written);

                for (int j = 0; j < 4; ++j)
                    line[chunk.writePositions[k + j]] = values[j];
            }
        }

        return k;
    }
#endif

    /** One sample through the line: the delayed sample between the two read, a and b, then what
        goes back into the line and the output. */
    static std::pair<float, float> feed (float a, float b, float fraction, float x, float feedback, float mix) noexcept
    {
        const auto delayed = (b - a) * fraction + a;
        const auto recirculated = delayed * feedback + x;

        // A non-finite input (or an overflow) written into the line would circulate for ever.
        return { std::isfinite (recirculated) ? recirculated : 0.0f, (delayed - x) * mix + x };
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

    // Per-sample values of the chunk in progress, handed from one pass of processBlock to the next.
    struct Chunk
    {
        float depthFactor[chunkSize], feedbackFactor[chunkSize], mixFactor[chunkSize];
        bool factorsAreConstant = false;
        double phaseIncrements[chunkSize];
        int writePositions[chunkSize];
        std::array<std::array<float, chunkSize>, Engine::numDelayLineChannels> lfo;
        int readIndex[chunkSize], nextReadIndex[chunkSize];
        float readFraction[chunkSize];
        std::array<std::array<float, chunkSize>, numParameters> smoothed;
    };

    static_assert (chunkSize <= Lfo::maxCount && chunkSize % Lfo::padding == 0);
    const Lfo::Filler fillLfo = Lfo::bestFiller();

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
