#pragma once

/*
    The flanger's engine: the delay line, the four parameter smoothers, the LFO's phase, and the
    passes that run a block through them, on plain channel pointers. The processor (RaverIrirera,
    in Glazewheel.cpp) owns one, prepares and resets it, and hands it each block with the four
    parameters' raw values as the smoothers' targets; the engine tests drive one directly against
    the reference model.

    Its float arithmetic is specified step by step, so every unit that includes this header is
    compiled with -ffp-contract=off: a fused multiply-add would change the rounding. Internal
    linkage, like the plug-in's other headers: each unit that includes it has its own copy.
*/

#include "JuceCompat.h"
#include "Lfo.h"
#include "ParameterTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace
{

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
class FlangerEngine final
{
public:
    /** One value per parameter, in the parameter table's order and in the parameters' own units. */
    using Values = std::array<float, glazewheel::numParameters>;

    FlangerEngine() = default;

    /** Sizes and clears the delay line for a sample rate, restarts the LFO and the write position,
        and sets every smoother to its starting value with no ramp. The only call that allocates:
        the delay line's storage, and only when its length changes. */
    void prepare (double sampleRate, const Values& startingValues)
    {
        inverseSampleRate = Engine::one / sampleRate;
        samplesPerMillisecond = (float) (sampleRate * Engine::secondsPerMillisecond);

        const auto length = (int) std::ceil (samplesPerMillisecond * Engine::delayLineSpanMs) + Engine::delayLinePadding;
        delayLine.setSize (Engine::numDelayLineChannels, std::max (length, Engine::minDelayLineLength));
        delayLine.clear();

        lfoPhase = 0.0;
        writePosition = 0;

        for (size_t i = 0; i < glazewheel::numParameters; ++i)
        {
            smoothers[i].reset (sampleRate, Engine::rampSeconds);
            smoothers[i].setCurrentAndTargetValue (startingValues[i]);
        }
    }

    /** Empties the delay line and restarts the LFO and the write position; the smoothers carry on. */
    void reset() noexcept
    {
        delayLine.clear();
        lfoPhase = 0.0;
        writePosition = 0;
    }

    /** Retargets the smoothers and runs numSamples of numChannels channels (at most two) through
        the delay line, in place, with denormals flushed. Before the first prepare it does nothing. */
    void process (float* const* channels, int numChannels, int numSamples, const Values& targets) noexcept
    {
        juce::ScopedNoDenormals noDenormals;

        // An empty delay line means prepare has not run yet.
        if (delayLine.getNumSamples() == 0)
            return;

        for (size_t i = 0; i < glazewheel::numParameters; ++i)
        {
            const auto target = targets[i];

            // The parameters never hold a non-finite value, but the engine must survive one anyway.
            if (std::isfinite (target))
                JuceCompat::setTargetValue (smoothers[i], target);
        }

        if (numSamples == 0)
            return;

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

private:
    static constexpr int chunkSize = 64;

    /** Steps the smoothers, the LFO and the write position through count samples, keeping each
        sample's factors, LFO values and write position for runDelayLine. While the depth, feedback
        and mix smoothers rest, every sample's factors are the same, so only the first is kept. */
    void advanceModulation (int count, int numChannels) noexcept
    {
        chunk.factorsAreConstant = ! (smoothers[glazewheel::depthIndex].isSmoothing()
                                      || smoothers[glazewheel::feedbackIndex].isSmoothing()
                                      || smoothers[glazewheel::mixIndex].isSmoothing());

        const auto steps = chunk.factorsAreConstant ? 1 : count;
        const auto depth = nextValues (glazewheel::depthIndex, steps);
        const auto feedback = nextValues (glazewheel::feedbackIndex, steps);
        const auto mix = nextValues (glazewheel::mixIndex, steps);

        for (int k = 0; k < steps; ++k)
        {
            chunk.depthFactor[k] = (depth[k] * Engine::percent) * Engine::sweepWidthMs;
            chunk.feedbackFactor[k] = feedback[k] * Engine::percent;
            chunk.mixFactor[k] = mix[k] * Engine::percent;
        }

        // The phase steps by rate / sample rate, formed once while the rate rests.
        if (smoothers[glazewheel::rateIndex].isSmoothing())
        {
            const auto* rate = nextValues (glazewheel::rateIndex, count);

            for (int k = 0; k < count; ++k)
                chunk.phaseIncrements[k] = (double) rate[k] * inverseSampleRate;
        }
        else
        {
            const auto increment = (double) smoothers[glazewheel::rateIndex].getNextValue() * inverseSampleRate;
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

    // Only prepare, process and reset touch these.
    juce::AudioBuffer<float> delayLine;
    std::array<juce::SmoothedValue<float>, glazewheel::numParameters> smoothers;
    double lfoPhase = 0.0;
    double inverseSampleRate = 0.0;
    float samplesPerMillisecond = 0.0f;
    int writePosition = 0;

    // Per-sample values of the chunk in progress, handed from one pass of process to the next.
    struct Chunk
    {
        float depthFactor[chunkSize], feedbackFactor[chunkSize], mixFactor[chunkSize];
        bool factorsAreConstant = false;
        double phaseIncrements[chunkSize];
        int writePositions[chunkSize];
        std::array<std::array<float, chunkSize>, Engine::numDelayLineChannels> lfo;
        int readIndex[chunkSize], nextReadIndex[chunkSize];
        float readFraction[chunkSize];
        std::array<std::array<float, chunkSize>, glazewheel::numParameters> smoothed;
    };

    static_assert (chunkSize <= Lfo::maxCount && chunkSize % Lfo::padding == 0);
    const Lfo::Filler fillLfo = Lfo::bestFiller();

    Chunk chunk {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlangerEngine)
};

} // namespace
