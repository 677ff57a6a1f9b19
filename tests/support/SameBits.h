#pragma once

// Bit-for-bit equality of audio, for the tests whose point is exact results: every bit counts,
// so a NaN equals the same NaN and -0 differs from +0. And for the tests that measure how far
// apart samples are, a distance that no NaN escapes. Without JUCE, so that the module-level tests
// use it too; PluginHarness.h adds the AudioBuffer form.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

/** How far apart two samples are: 0 for equal values, infinity when either is not a number. The
    largest of many distances, taken with std::max, then keeps a NaN, which it would pass over as
    it stands (std::max (x, NaN) is x). */
inline double distance (double a, double b) noexcept
{
    if (std::isnan (a) || std::isnan (b))
        return std::numeric_limits<double>::infinity();

    return a == b ? 0.0 : std::abs (a - b);
}

/** How two renders differ: in how many samples (a NaN on either side counts, as does every sample
    that only one of them has), and by how much at most. */
struct Difference
{
    size_t differing = 0;
    double largest = 0.0;
};

inline Difference differenceOf (const std::vector<float>& a, const std::vector<float>& b)
{
    const auto common = std::min (a.size(), b.size());
    Difference result { std::max (a.size(), b.size()) - common, a.size() == b.size() ? 0.0 : std::numeric_limits<double>::infinity() };

    for (size_t i = 0; i < common; ++i)
    {
        const auto apart = distance (a[i], b[i]);
        result.differing += apart > 0.0 || ! sameBits (&a[i], &b[i], 1) ? 1u : 0u;
        result.largest = std::max (result.largest, apart);
    }

    return result;
}

} // namespace support
