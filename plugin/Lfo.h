/*
    The flanger's LFO values, several at a time and exact to the bit.

    A channel's LFO value is (float) (sin (x) * 0.5 + 0.5) with x = (ch * 0.25 + phase) * 2 pi, every
    step in double until the one rounding to float. The engine uses the sine only through that float,
    and both steps after the sine are monotone in its value. So an estimate s of the sine, with a proven
    bound on its distance from what std::sin (x) returns, decides the float whenever the two ends of that
    distance round to the same float; only a value they do not decide is computed with std::sin itself.
    The result is the same float, bit for bit, as the plain computation, wherever std::sin is within
    one unit in the last place of the true sine (glibc and the Windows runtimes are).

    The estimate, for u = ch * 0.25 + phase (rounded as the plain code rounds it) with |u| <= 2:
    - Reduction by half cycles: n = 2u rounded to the nearest integer, then r = (2u - n) * pi, where
      2u and 2u - n are exact and only the product rounds. sin (x) = (-1)^n sin (x - n pi).
    - Argument error: x is u * 2pi_d rounded, 2pi_d the double nearest 2 pi, |x| < 16, so x is off
      u * 2pi_d by at most 2^-50. x - n pi - r = (n / 2) (2pi_d - 2 pi) + (the rounding of x) - (the
      rounding of r): at most 2 * 2.5e-16 + 8.9e-16 + 1.2e-16 < 1.6e-15, and the sine moves no more
      than its argument.
    - Polynomial: the Taylor series of sin up to r^17, coefficients (-1)^k / (2k + 1)!, each the nearest
      double. For |r| <= pi / 2 the series alternates with shrinking terms, so the truncation costs at
      most the first omitted term, (pi / 2)^19 / 19! < 4.4e-14.
    - Evaluation in powers of r^2 by Estrin's scheme (its short dependency chains let several vectors
      run at once), with or without fused multiply-adds: every term reaches the result through fewer
      than 64 roundings (its coefficient's own included), each at most 2^-53 relative, so the result
      is off by less than 64 * 1.2e-16 times the terms' magnitudes summed, sinh (pi / 2) < 2.31:
      below 1.8e-14.
    - std::sin itself: within one unit in the last place of the true sine, below 2.3e-16.
    Together, |s - std::sin (x)| < 6.4e-14. The value on 0 to 1, t = s * 0.5 + 0.5 (s * 0.5 is exact),
    is then within 3.2e-14 of the plain code's, plus a rounding of at most 1.2e-16 in each. The check
    widens t by 2^-43 (1.1e-13) either way: more than three times what the derivation needs. The
    tests measure the estimate against std::sin over the whole range the engine uses.

    Every phase after a call's first comes from nextPhase and so lies in [0, 1] or is not a number
    (which no estimate decides). A first phase beyond 1.75 in magnitude, where |u| could pass 2,
    sends the whole call to std::sin. The multiplications by 0.5 are folded into the coefficients,
    which halves them exactly.
*/

#pragma once

#include <cmath>
#include <cstdint>

// x86-64, where SSE2 is always there (the engine's delay line uses it too).
#if defined(__x86_64__) || defined(_M_X64)
 #define GLAZEWHEEL_X64 1
 #ifndef GLAZEWHEEL_LFO_AVX2
  #define GLAZEWHEEL_LFO_AVX2 1 // define it as 0 to measure the SSE2 kernel on a machine with AVX2
 #endif
 #include <immintrin.h>
 #if defined(_MSC_VER) && ! defined(__clang__)
  #include <intrin.h>
 #endif
#else
 #define GLAZEWHEEL_X64 0
#endif

namespace
{
namespace Lfo
{
    constexpr double channelShiftCycles = 0.25;
    constexpr double twoPi = 6.283185307179586;
    constexpr double sineScale = 0.5;

    /** The most values of one channel that one call fills, and the multiple its arrays are
        rounded up to. */
    constexpr int maxCount = 64;
    constexpr int padding = 8;

    /** The phase after one sample: the increment added, then x - floor (x). The sum lies in [0, 2)
        at any usual sample rate, and there the result is x or x - 1 (an exact subtraction), so
        floor is needed only beyond. The result lies in [0, 1], or is not a number. */
    inline double nextPhase (double phase, double increment) noexcept
    {
        const auto x = increment + phase;

        if (x >= 0.0 && x < 1.0)
            return x;

        if (x >= 1.0 && x < 2.0)
            return x - 1.0;

        return x - std::floor (x);
    }

    /** The LFO's argument in cycles for a channel at a phase, rounded as the plain code rounds it. */
    inline double cycles (int channel, double phase) noexcept
    {
        return (double) channel * channelShiftCycles + phase;
    }

    /** The LFO value at an argument in cycles: the plain computation, with std::sin. */
    inline float plainValue (double u) noexcept
    {
        return (float) (std::sin (u * twoPi) * sineScale + sineScale);
    }

    /** Steps phase through count samples without computing any value. */
    inline void advance (double& phase, const double* increments, int count) noexcept
    {
        auto p = phase;

        for (int k = 0; k < count; ++k)
            p = nextPhase (p, increments[k]);

        phase = p;
    }

    /** Steps phase through count samples (at most maxCount), each by its increment, and fills
        values[ch][k] for the first numChannels (1 or 2) channels with the LFO value at sample k's
        phase, the one before its step. Returns how many values needed std::sin. The increments and
        each channel's values must have room for count rounded up to a multiple of padding; what
        lies beyond count is read and written but means nothing. */
    using Filler = int (*) (double& phase, const double* increments, int count, int numChannels, float* const* values) noexcept;

    /** The plain computation for every value: exact by definition, and the path of any machine
        without a vector kernel. */
    inline int fillPlain (double& phase, const double* increments, int count, int numChannels, float* const* values) noexcept
    {
        auto p = phase;

        for (int k = 0; k < count; ++k)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                values[ch][k] = plainValue (cycles (ch, p));

            p = nextPhase (p, increments[k]);
        }

        phase = p;
        return count * numChannels;
    }

    namespace Detail
    {
        /** Taylor coefficients of sin (r) / r in powers of r^2, (-1)^k / (2k + 1)!, halved. */
        constexpr double halfTaylor[] { 0.5 * 1.0, 0.5 * -1.0 / 6.0,
                                        0.5 * 1.0 / 120.0, 0.5 * -1.0 / 5040.0,
                                        0.5 * 1.0 / 362880.0, 0.5 * -1.0 / 39916800.0,
                                        0.5 * 1.0 / 6227020800.0, 0.5 * -1.0 / 1307674368000.0,
                                        0.5 * 1.0 / 355687428096000.0 };

        constexpr double pi = twoPi * 0.5;
        constexpr double roundingMagic = 0x1.8p52; // adding it rounds |v| < 2^51 to an integer
        constexpr double largestPhase = 1.75;      // so that |u| <= 2, where the bound holds
        constexpr double checkWidth = 0x1.0p-43;   // the check's margin, on the 0-to-1 value

        /** Replaces each value whose bit is set in its channel's mask with the plain computation. */
        inline int fillUndecided (const double* phases, int numChannels, float* const* values, const std::uint64_t* undecided) noexcept
        {
            int total = 0;

            for (int ch = 0; ch < numChannels; ++ch)
            {
                for (int k = 0; k < maxCount && (undecided[ch] >> k) != 0; ++k)
                {
                    if (((undecided[ch] >> k) & 1) != 0)
                    {
                        values[ch][k] = plainValue (cycles (ch, phases[k]));
                        ++total;
                    }
                }
            }

            return total;
        }
    }

#if GLAZEWHEEL_X64
    /** Two values per vector with SSE2, which every x86-64 processor has. */
    namespace Sse2
    {
        struct V
        {
            using Doubles = __m128d;
            static constexpr int width = 2, inFlight = 2; // vectors of a channel at once

            static Doubles load (const double* p) noexcept { return _mm_loadu_pd (p); }
            static void store (double* p, Doubles v) noexcept { _mm_storeu_pd (p, v); }
            static Doubles fromLanes (const double* l) noexcept { return _mm_set_pd (l[1], l[0]); }
            static Doubles splat (double v) noexcept { return _mm_set1_pd (v); }
            static Doubles add (Doubles a, Doubles b) noexcept { return _mm_add_pd (a, b); }
            static Doubles sub (Doubles a, Doubles b) noexcept { return _mm_sub_pd (a, b); }
            static Doubles mul (Doubles a, Doubles b) noexcept { return _mm_mul_pd (a, b); }
            static Doubles mulAdd (Doubles a, Doubles b, Doubles c) noexcept { return _mm_add_pd (_mm_mul_pd (a, b), c); }

            /** x with its sign flipped in each lane whose integer pattern has its lowest bit set. */
            static Doubles flipByLowBit (Doubles x, Doubles pattern) noexcept
            {
                return _mm_xor_pd (x, _mm_castsi128_pd (_mm_slli_epi64 (_mm_castpd_si128 (pattern), 63)));
            }

            /** Stores a's lanes as floats; returns a bit per lane, set where b gives the same float. */
            static int storeIfSameFloat (float* out, Doubles a, Doubles b) noexcept
            {
                const auto fa = _mm_cvtpd_ps (a);
                _mm_storel_pi (reinterpret_cast<__m64*> (out), fa);
                return _mm_movemask_ps (_mm_cmpeq_ps (fa, _mm_cvtpd_ps (b))) & 3;
            }
        };

 #define GLAZEWHEEL_LFO_TARGET
 #include "LfoKernel.h"
 #undef GLAZEWHEEL_LFO_TARGET
    }

    /** Four values per vector with AVX2 and fused multiply-adds, where the processor has them. */
    namespace Avx2
    {
 #if defined(_MSC_VER) && ! defined(__clang__)
  #define GLAZEWHEEL_LFO_TARGET
 #else
  #define GLAZEWHEEL_LFO_TARGET __attribute__ ((target ("avx2,fma")))
 #endif

        struct V
        {
            using Doubles = __m256d;
            static constexpr int width = 4, inFlight = 2;

            GLAZEWHEEL_LFO_TARGET static Doubles load (const double* p) noexcept { return _mm256_loadu_pd (p); }
            GLAZEWHEEL_LFO_TARGET static void store (double* p, Doubles v) noexcept { _mm256_storeu_pd (p, v); }
            GLAZEWHEEL_LFO_TARGET static Doubles fromLanes (const double* l) noexcept { return _mm256_set_pd (l[3], l[2], l[1], l[0]); }
            GLAZEWHEEL_LFO_TARGET static Doubles splat (double v) noexcept { return _mm256_set1_pd (v); }
            GLAZEWHEEL_LFO_TARGET static Doubles add (Doubles a, Doubles b) noexcept { return _mm256_add_pd (a, b); }
            GLAZEWHEEL_LFO_TARGET static Doubles sub (Doubles a, Doubles b) noexcept { return _mm256_sub_pd (a, b); }
            GLAZEWHEEL_LFO_TARGET static Doubles mul (Doubles a, Doubles b) noexcept { return _mm256_mul_pd (a, b); }
            GLAZEWHEEL_LFO_TARGET static Doubles mulAdd (Doubles a, Doubles b, Doubles c) noexcept { return _mm256_fmadd_pd (a, b, c); }

            GLAZEWHEEL_LFO_TARGET static Doubles flipByLowBit (Doubles x, Doubles pattern) noexcept
            {
                return _mm256_xor_pd (x, _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_castpd_si256 (pattern), 63)));
            }

            GLAZEWHEEL_LFO_TARGET static int storeIfSameFloat (float* out, Doubles a, Doubles b) noexcept
            {
                const auto fa = _mm256_cvtpd_ps (a);
                _mm_storeu_ps (out, fa);
                return _mm_movemask_ps (_mm_cmpeq_ps (fa, _mm256_cvtpd_ps (b)));
            }
        };

 #include "LfoKernel.h"
 #undef GLAZEWHEEL_LFO_TARGET

        inline bool isSupported() noexcept
        {
 #if defined(_MSC_VER) && ! defined(__clang__)
            int info[4];
            __cpuid (info, 0);

            if (info[0] < 7)
                return false;

            __cpuid (info, 1);
            const auto fma = (info[2] & (1 << 12)) != 0, osSavesState = (info[2] & (1 << 27)) != 0, avx = (info[2] & (1 << 28)) != 0;

            if (! (fma && osSavesState && avx) || (_xgetbv (0) & 6) != 6)
                return false;

            __cpuidex (info, 7, 0);
            return (info[1] & (1 << 5)) != 0;
 #else
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
 #endif
        }
    }
#endif

    /** The fastest kernel this machine runs; every kernel gives the same floats. */
    inline Filler bestFiller() noexcept
    {
#if GLAZEWHEEL_X64
        return GLAZEWHEEL_LFO_AVX2 && Avx2::isSupported() ? Avx2::fill : Sse2::fill;
#else
        return fillPlain;
#endif
    }
}
}
