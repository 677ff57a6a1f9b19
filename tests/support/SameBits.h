#pragma once

// Bit-for-bit equality of audio, for the tests whose point is exact results: every bit counts,
// so a NaN equals the same NaN and -0 differs from +0. Without JUCE, so that the module-level
// tests use it too; PluginHarness.h adds the AudioBuffer form.

#include <cstring>
#include <vector>

namespace support
{

inline bool sameBits (const float* a, const float* b, size_t count) noexcept
{
    return count == 0 || std::memcmp (a, b, sizeof (float) * count) == 0;
}

inline bool sameBits (const std::vector<float>& a, const std::vector<float>& b) noexcept
{
    return a.size() == b.size() && sameBits (a.data(), b.data(), a.size());
}

} // namespace support
