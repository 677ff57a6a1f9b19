#pragma once

// A plain reference model of the flanger, written from the engine's description and kept free of
// JUCE so that it shares nothing with the code it checks. It works on raw parameter values in
// their own units and reproduces every rounding step, so its output can be compared bit for bit.

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace model
{

enum
{
    rate,
    depth,
    feedback,
    mix
};

/** Delay-line length for a sample rate: ceil (12 ms of samples, in float) + 2, at least 4. */
inline int delayLineLength (double sampleRate)
{
    const float samplesPerMs = (float) (sampleRate * 0.001);
    const int length = (int) ceilf (samplesPerMs * 12.0f) + 2;
    return length > 4 ? length : 4;
}

/** Smoother ramp length in steps: floor (0.025 s × sample rate). */
inline int rampLength (double sampleRate)
{
    return (int) std::floor (0.025 * sampleRate);
}

/** True when a new target counts as unchanged: within the smallest normal float, or within one
    float epsilon relative to the larger magnitude; non-finite values must match exactly. */
inline bool sameTarget (float a, float b)
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const float diff = std::fabs (a - b);
    const float larger = std::fabs (a) > std::fabs (b) ? std::fabs (a) : std::fabs (b);
    return diff <= std::numeric_limits<float>::min() || diff <= std::numeric_limits<float>::epsilon() * larger;
}

struct LinearRamp
{
    float current = 0, target = 0, step = 0;
    int remaining = 0, length = 0;

    void setImmediately (float v)
    {
        current = target = v;
        remaining = 0;
    }

    void retarget (float v)
    {
        if (sameTarget (v, target))
            return;

        if (length <= 0)
        {
            setImmediately (v);
            return;
        }

        target = v;
        remaining = length;
        step = (target - current) / (float) length;
    }

    float next()
    {
        if (remaining <= 0)
            return target;

        --remaining;
        current = remaining > 0 ? current + step : target;
        return current;
    }
};

struct Flanger
{
    std::vector<float> line[2];
    std::array<LinearRamp, 4> ramps;
    double phase = 0, secondsPerSample = 0;
    float samplesPerMs = 0;
    int writeIndex = 0;

    void prepare (double sampleRate, std::array<float, 4> raw)
    {
        secondsPerSample = 1.0 / sampleRate;
        samplesPerMs = (float) (sampleRate * 0.001);

        for (auto& l : line)
            l.assign ((size_t) delayLineLength (sampleRate), 0.0f);

        phase = 0;
        writeIndex = 0;

        for (int p = 0; p < 4; ++p)
        {
            ramps[(size_t) p].length = rampLength (sampleRate);
            ramps[(size_t) p].setImmediately (raw[(size_t) p]);
        }
    }

    void reset()
    {
        for (auto& l : line)
            std::fill (l.begin(), l.end(), 0.0f);

        phase = 0;
        writeIndex = 0;
    }

    /** Processes numSamples of numChannels (at most 2) channels in place; raw values are read
        once for the block. Non-finite raw values leave the targets alone. */
    void process (float* const* channels, int numChannels, int numSamples, std::array<float, 4> raw)
    {
        for (int p = 0; p < 4; ++p)
            if (std::isfinite (raw[(size_t) p]))
                ramps[(size_t) p].retarget (raw[(size_t) p]);

        const int length = (int) line[0].size();

        for (int k = 0; k < numSamples; ++k)
        {
            const float r = ramps[rate].next();
            const float d = ramps[depth].next();
            const float f = ramps[feedback].next();
            const float m = ramps[mix].next();

            const float depthMs = d * 0.01f;
            const float sweep = depthMs * 10.65f;
            const float fb = f * 0.01f;
            const float wet = m * 0.01f;

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const double angle = ((double) ch * 0.25 + phase) * 6.283185307179586;
                const float lfo = (float) (std::sin (angle) * 0.5 + 0.5);
                const float delayMs = lfo * sweep + 0.35f;
                float delay = delayMs * samplesPerMs;

                if (! (delay > 1.0f))
                    delay = 1.0f;

                float readPos = (float) writeIndex - delay;

                if (readPos < 0.0f)
                    readPos = readPos + (float) length;

                const int i = (int) readPos;
                const float frac = readPos - (float) i;
                auto& l = line[ch];
                const float a = l[(size_t) (i % length)];
                const float b = l[(size_t) ((i + 1) % length)];
                const float delta = b - a;
                const float delayed = delta * frac + a;

                const float x = channels[ch][k];
                const float fed = delayed * fb + x;
                l[(size_t) writeIndex] = std::isfinite (fed) ? fed : 0.0f;
                const float wetDelta = delayed - x;
                channels[ch][k] = wetDelta * wet + x;
            }

            phase = (double) r * secondsPerSample + phase;
            phase = phase - std::floor (phase);

            if (++writeIndex == length)
                writeIndex = 0;
        }
    }
};

} // namespace model
