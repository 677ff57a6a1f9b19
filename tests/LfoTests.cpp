// The LFO kernels alone, against the plain computation written out here: every value must be the
// same float, bit for bit, and the values the estimate cannot decide must go to std::sin.

#include "plugin/Lfo.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

namespace
{

/** The LFO value as the engine's description gives it, computed independently of Lfo.h. */
float expectedValue (int channel, double phase)
{
    const double x = ((double) channel * 0.25 + phase) * 6.283185307179586;
    return (float) (std::sin (x) * 0.5 + 0.5);
}

/** The phase after one sample, as the engine's description gives it. */
double nextPhase (double phase, double increment)
{
    const auto x = increment + phase;
    return x - std::floor (x);
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

using Estimator = void (*) (const double*, double*, int) noexcept;

struct Kernel
{
    const char* name;
    Lfo::Filler fill;
    Estimator estimate; // null for the plain computation
};

/** Every kernel this machine can run. */
std::vector<Kernel> kernels()
{
    std::vector<Kernel> result { { "plain", Lfo::fillPlain, nullptr } };

#if GLAZEWHEEL_X64
    result.push_back ({ "sse2", Lfo::Sse2::fill, Lfo::Sse2::estimateSines });

    if (Lfo::Avx2::isSupported())
        result.push_back ({ "avx2", Lfo::Avx2::fill, Lfo::Avx2::estimateSines });
    else
        std::cout << "This processor has no AVX2 with FMA: its kernel is not tested here.\n";
#endif

    return result;
}

std::vector<Kernel> vectorKernels()
{
    auto all = kernels();
    all.erase (all.begin());
    return all;
}

/** One call of a kernel: both channels' values, how many took std::sin, and the phase after. */
struct Filled
{
    float values[2][Lfo::maxCount] {};
    int fallbacks = 0;
    double phase = 0.0;
};

Filled fill (const Kernel& kernel, double phase, const double* increments, int count, int numChannels)
{
    Filled result;
    float* values[] { result.values[0], result.values[1] };
    result.phase = phase;
    result.fallbacks = kernel.fill (result.phase, increments, count, numChannels, values);
    return result;
}

/** One value of each channel at a phase. */
Filled fillOne (const Kernel& kernel, double phase, int numChannels)
{
    const double increments[Lfo::padding] {};
    return fill (kernel, phase, increments, 1, numChannels);
}

// The whole range of arguments the engine produces is a phase in [0, 1] and either channel's shift.
// The sanitizer lane, many times slower, samples it more thinly.
#if GLAZEWHEEL_SANITIZED
constexpr long sweptPhases = 1'000'000;
#else
constexpr long sweptPhases = 50'000'000; // 10^8 arguments with both channels
#endif

/** What the estimate is proven to stay within, before the check's margin (see Lfo.h). */
constexpr double provenEstimateError = 6.4e-14;

//==============================================================================
TEST (Lfo, EveryKernelMatchesThePlainValueAcrossTheWholeRange)
{
    const auto tested = vectorKernels();

    if (tested.empty())
        GTEST_SKIP() << "no vector kernel on this platform: the engine uses the plain computation";

    std::vector<long> fallbacks (tested.size()), mismatches (tested.size());
    std::vector<double> largestError (tested.size());
    // Phases from 0 to 1 in steps of about 1 / sweptPhases, each a little different.
    std::mt19937_64 rng (1);
    std::uniform_real_distribution<double> step (0.5 / (double) sweptPhases, 1.5 / (double) sweptPhases);

    double increments[Lfo::maxCount];
    alignas (32) double u[2][Lfo::maxCount];
    alignas (32) double estimate[Lfo::maxCount];
    double sine[2][Lfo::maxCount];
    float expected[2][Lfo::maxCount];
    double phase = 0.0;
    std::vector<double> kernelPhases (tested.size(), phase);

    for (long start = 0; start < sweptPhases; start += Lfo::maxCount)
    {
        for (int k = 0; k < Lfo::maxCount; ++k)
        {
            increments[k] = step (rng);

            for (int ch = 0; ch < 2; ++ch)
            {
                u[ch][k] = (double) ch * 0.25 + phase;
                sine[ch][k] = std::sin (u[ch][k] * 6.283185307179586);
                expected[ch][k] = (float) (sine[ch][k] * 0.5 + 0.5);
            }

            phase = nextPhase (phase, increments[k]);
        }

        for (size_t i = 0; i < tested.size(); ++i)
        {
            const auto result = fill (tested[i], kernelPhases[i], increments, Lfo::maxCount, 2);
            kernelPhases[i] = result.phase;
            fallbacks[i] += result.fallbacks;
            ASSERT_TRUE (sameBits (result.phase, phase)) << tested[i].name;

            for (int ch = 0; ch < 2; ++ch)
            {
                tested[i].estimate (u[ch], estimate, Lfo::maxCount);

                for (int k = 0; k < Lfo::maxCount; ++k)
                {
                    largestError[i] = std::max (largestError[i], support::distance (estimate[k], sine[ch][k]));

                    if (! sameBits (result.values[ch][k], expected[ch][k]) && mismatches[i]++ < 5)
                        ADD_FAILURE() << tested[i].name << ": argument " << std::hexfloat << u[ch][k];
                }
            }
        }
    }

    for (size_t i = 0; i < tested.size(); ++i)
    {
        EXPECT_EQ (mismatches[i], 0) << tested[i].name;
        EXPECT_LT (largestError[i], provenEstimateError) << tested[i].name;
        std::cout << tested[i].name << ": " << fallbacks[i] << " of " << 2 * sweptPhases << " values ("
                  << 100.0 * (double) fallbacks[i] / (double) (2 * sweptPhases) << " %) took std::sin; largest error of the estimate "
                  << largestError[i] << "\n";
    }
}

// Arguments whose value on 0 to 1 lies at, or within a unit in the last place of, a point halfway
// between two floats, found by tools/lfo-hard-cases. Rounding to float is hardest to decide there:
// the estimate cannot, so each must take std::sin and give its float.
constexpr double hardArguments[] {
    0x1.0c40abb02183fp-3, // t in [0.5, 1); exactly halfway
    0x1.79dfaa27ef3e1p-2, // t in [0.5, 1); exactly halfway
    0x1.8554b30a8f3c7p-3, // t in [0.5, 1); exactly halfway
    0x1.3d55a67ab861cp-2, // t in [0.5, 1); exactly halfway
    0x1.4d9a9eb79fd43p-3, // t in [0.5, 1); exactly halfway
    0x1.5932b0a43015ep-2, // t in [0.5, 1); exactly halfway
    0x1.128f69d782fa9p-1, // t in [0.25, 0.5); 1.00 units from halfway
    0x1.1e66a87081c61p-1, // t in [0.25, 0.5); exactly halfway
    0x1.85ef3f64edf32p-1, // t in [2^-10, 2^-9): the trough's sides; exactly halfway
    0x1.7a10c09b120cep-1, // t in [2^-10, 2^-9): the trough's sides; exactly halfway
    0x1.851b082d8b202p-1, // t in [2^-10, 2^-9): the trough's sides; exactly halfway
    0x1.7ae4f7d274dfep-1, // t in [2^-10, 2^-9): the trough's sides; exactly halfway
    0x1.858416350a289p-1, // t in [2^-10, 2^-9): the trough's sides; exactly halfway
    0x1.7a7be9caf5d77p-1, // t in [2^-10, 2^-9): the trough's sides; exactly halfway
    0x1.80014bf0d56b4p-1, // t in [2^-30, 2^-29): near the trough; exactly halfway
    0x1.7ffeb40f2a94cp-1, // t in [2^-30, 2^-29): near the trough; exactly halfway
    0x1.8001a45214185p-1, // t in [2^-30, 2^-29): near the trough; exactly halfway
    0x1.7ffe5badebe7bp-1, // t in [2^-30, 2^-29): near the trough; exactly halfway
    0x1.8001b063ea08cp-1, // t in [2^-30, 2^-29): near the trough; exactly halfway
    0x1.7ffe4f9c15f74p-1, // t in [2^-30, 2^-29): near the trough; exactly halfway
    0x1.ffce19728a006p-3, // t just below 1: the peak; exactly halfway
    0x1.0018f346baffdp-2, // t just below 1: the peak; exactly halfway
    0x1.ffe3309bd3dbp-3,  // t just below 1: the peak; exactly halfway
    0x1.000e67b216128p-2, // t just below 1: the peak; exactly halfway
};

/** t's distance from the nearest point halfway between two floats, in units of t's last place. */
double distanceFromHalfway (double t)
{
    const auto f = (float) t;
    const auto ulp = std::nextafter (t, 2.0) - t;
    const auto above = ((double) f + (double) std::nextafter (f, 2.0f)) * 0.5;
    const auto below = ((double) f + (double) std::nextafter (f, -1.0f)) * 0.5;
    return std::min (std::abs (t - above), std::abs (t - below)) / ulp;
}

TEST (Lfo, HardArgumentsTakeStdSinAndGiveItsFloat)
{
    for (const auto u : hardArguments)
    {
        SCOPED_TRACE (testing::Message() << "argument " << std::hexfloat << u);
        ASSERT_LE (distanceFromHalfway (std::sin (u * 6.283185307179586) * 0.5 + 0.5), 1.0) << "not a hard argument here";

        for (const auto& kernel : vectorKernels())
        {
            // As channel 0 at phase u, and as channel 1 at the phase that gives the same argument.
            const auto asChannel0 = fillOne (kernel, u, 1);
            EXPECT_EQ (asChannel0.fallbacks, 1) << kernel.name;
            EXPECT_TRUE (sameBits (asChannel0.values[0][0], expectedValue (0, u))) << kernel.name;

            const auto phase = u - 0.25;

            if (phase >= 0.0 && 0.25 + phase == u)
            {
                const auto asChannel1 = fillOne (kernel, phase, 2);
                EXPECT_GE (asChannel1.fallbacks, 1) << kernel.name;
                EXPECT_TRUE (sameBits (asChannel1.values[1][0], expectedValue (1, phase))) << kernel.name;
            }
        }
    }
}

TEST (Lfo, QuadrantEdgesOddPhasesAndNonNumbers)
{
    std::vector<double> phases;

    // The quadrant edges of both channels (0.25 apart) and the doubles right beside them.
    for (const auto edge : { 0.0, 0.25, 0.5, 0.75, 1.0 })
    {
        auto below = edge, above = edge;

        for (int i = 0; i < 3; ++i)
        {
            phases.push_back (below);
            phases.push_back (above);
            below = std::nextafter (below, -1.0);
            above = std::nextafter (above, 2.0);
        }
    }

    // Phases the engine never makes, beyond the estimate's range or not numbers: std::sin decides.
    const auto infinity = std::numeric_limits<double>::infinity();
    phases.insert (phases.end(), { 1.75, std::nextafter (1.75, 2.0), 2.0, -0.3, -1.75, -std::nextafter (1.75, 2.0), 1.0e20, -1.0e20,
                                   infinity, -infinity, std::numeric_limits<double>::quiet_NaN(), 4.9e-324, -0.0 });

    for (const auto& kernel : kernels())
    {
        for (const auto phase : phases)
        {
            const auto result = fillOne (kernel, phase, 2);

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_TRUE (sameBits (result.values[ch][0], expectedValue (ch, phase)))
                    << kernel.name << ", channel " << ch << ", phase " << std::hexfloat << phase;
        }
    }
}

TEST (Lfo, EveryCountFillsItsValuesStepsThePhaseAndCountsOnlyItsOwn)
{
    std::mt19937_64 rng (2);
    std::uniform_real_distribution<double> anyPhase (0.0, 1.0), anyIncrement (0.0, 0.01);

    for (const auto& kernel : kernels())
    {
        for (int numChannels = 1; numChannels <= 2; ++numChannels)
        {
            for (int count = 1; count <= Lfo::maxCount; ++count)
            {
                SCOPED_TRACE (testing::Message() << kernel.name << ", " << numChannels << " channel(s), " << count << " values");

                double increments[Lfo::maxCount];

                for (auto& increment : increments)
                    increment = anyIncrement (rng);

                const auto start = anyPhase (rng);
                const auto result = fill (kernel, start, increments, count, numChannels);
                auto phase = start;

                for (int k = 0; k < count; ++k)
                {
                    for (int ch = 0; ch < numChannels; ++ch)
                        ASSERT_TRUE (sameBits (result.values[ch][k], expectedValue (ch, phase))) << "value " << k << ", channel " << ch;

                    phase = nextPhase (phase, increments[k]);
                }

                EXPECT_TRUE (sameBits (result.phase, phase));
            }
        }
    }

    // A hard argument held for count samples: every value takes std::sin, and the lanes past
    // count, which hold it too, are not counted.
    const double still[Lfo::maxCount] {};

    for (const auto& kernel : vectorKernels())
        for (int count = 1; count <= Lfo::maxCount; ++count)
            EXPECT_EQ (fill (kernel, hardArguments[0], still, count, 1).fallbacks, count) << kernel.name << ", " << count << " values";
}

} // namespace
