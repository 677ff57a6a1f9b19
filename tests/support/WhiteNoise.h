#pragma once

// Uniform white noise for the tests and benchmarks, the same for the same seed: one vector per
// channel, filled channel by channel. Without JUCE, so that the module-level tests and the hosted
// benchmarks use it too; PluginHarness.h gives it as an AudioBuffer.

#include <random>
#include <vector>

namespace support
{

/** Noise in [-level, level]. */
inline std::vector<std::vector<float>> whiteNoise (int channels, int samples, unsigned seed, float level = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> sample (-level, level);
    std::vector<std::vector<float>> result ((size_t) channels, std::vector<float> ((size_t) samples));

    for (auto& channel : result)
        for (auto& s : channel)
            s = sample (rng);

    return result;
}

} // namespace support
