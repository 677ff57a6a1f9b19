/*
    The LFO kernel, written once for every instruction set: Lfo.h includes this file inside each
    set's namespace, where V names the set's vector operations and GLAZEWHEEL_LFO_TARGET is the
    attribute that lets the compiler use the set in these functions (the kernel's operations must be
    compiled for the same set to be inlined). The estimate and its bound are described in Lfo.h.
    No include guard, on purpose.
*/

/** Coefficient i of the halved polynomial, in every lane. */
GLAZEWHEEL_LFO_TARGET inline V::Doubles coefficient (int i) noexcept { return V::splat (Detail::halfTaylor[i]); }

/** Coefficients i and i + 1 as one term in z. */
GLAZEWHEEL_LFO_TARGET inline V::Doubles pairAt (int i, V::Doubles z) noexcept { return V::mulAdd (coefficient (i + 1), z, coefficient (i)); }

/** Half the estimate of sin (u * 2 pi), for one vector of u. */
GLAZEWHEEL_LFO_TARGET inline V::Doubles halfSine (V::Doubles u) noexcept
{
    using namespace Detail;

    const auto v = V::add (u, u);
    const auto rounded = V::add (v, V::splat (roundingMagic)); // n = v rounded, in the low bits
    const auto r = V::mul (V::sub (v, V::sub (rounded, V::splat (roundingMagic))), V::splat (pi));
    const auto z = V::mul (r, r);
    const auto z2 = V::mul (z, z);
    const auto z4 = V::mul (z2, z2);
    const auto z8 = V::mul (z4, z4);

    // Estrin's scheme: pairs of coefficients, then pairs of pairs, each level in powers of z.
    const auto low = V::mulAdd (pairAt (2, z), z2, pairAt (0, z));
    const auto high = V::mulAdd (pairAt (6, z), z2, pairAt (4, z));
    const auto q = V::mulAdd (coefficient (8), z8, V::mulAdd (high, z4, low));

    // sin (x) = -sin (x - n pi) for odd n.
    return V::flipByLowBit (V::mul (r, q), rounded);
}

/** Stores one vector's LFO values; returns a bit per lane, set where the estimate decided it. */
GLAZEWHEEL_LFO_TARGET inline int decide (V::Doubles u, float* out) noexcept
{
    const auto t = V::add (halfSine (u), V::splat (sineScale));
    const auto width = V::splat (Detail::checkWidth);
    return V::storeIfSameFloat (out, V::sub (t, width), V::add (t, width));
}

template <int numChannels>
GLAZEWHEEL_LFO_TARGET inline int fillChannels (double& phase, const double* increments, int count, float* const* values) noexcept
{
    constexpr int step = V::inFlight * V::width; // several vectors of each channel at once
    constexpr std::uint64_t allLanes = (std::uint64_t { 1 } << step) - 1;
    std::uint64_t undecided[2] {};
    double phases[maxCount];
    auto p = phase;

    for (int k = 0; k < count; k += step)
    {
        // The serial chain of phases runs ahead while the vectors of the lanes before it are
        // worked out: neither waits for the other, as the vectors are put together in registers
        // (a load of the phases just stored would wait for the stores). Lanes past count repeat
        // the last phase.
        double lanes[step];

#if defined(__GNUC__)
 #pragma GCC unroll 8
#endif
        for (int j = 0; j < step; ++j)
        {
            lanes[j] = p;

            if (k + j < count)
                p = nextPhase (p, increments[k + j]);
        }

        std::copy (lanes, lanes + step, phases + k);
        typename V::Doubles group[V::inFlight];

        for (int i = 0; i < V::inFlight; ++i)
            group[i] = V::fromLanes (lanes + i * V::width);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto shift = V::splat ((double) ch * channelShiftCycles);
            auto decided = 0;

            for (int i = 0; i < V::inFlight; ++i)
                decided |= decide (V::add (shift, group[i]), values[ch] + k + i * V::width) << (i * V::width);

            undecided[ch] |= (allLanes & ~(std::uint64_t) decided) << k;
        }
    }

    phase = p;

    // Lanes past count are not ours to mend.
    const auto used = count >= 64 ? ~std::uint64_t {} : (std::uint64_t { 1 } << count) - 1;

    for (auto& bits : undecided)
        bits &= used;

    return Detail::fillUndecided (phases, numChannels, values, undecided);
}

/** A Filler (see Lfo.h). Every phase after the first comes from nextPhase, so lies in [0, 1] or is
    not a number (which no estimate decides): only the first needs a look before the estimate may
    be used. */
GLAZEWHEEL_LFO_TARGET inline int fill (double& phase, const double* increments, int count, int numChannels, float* const* values) noexcept
{
    if (! (std::abs (phase) <= Detail::largestPhase))
        return fillPlain (phase, increments, count, numChannels, values);

    return numChannels == 2 ? fillChannels<2> (phase, increments, count, values)
                            : fillChannels<1> (phase, increments, count, values);
}

/** For the tests: the estimate of sin (u * 2 pi) itself, for count values (room for a multiple of
    V::width). */
GLAZEWHEEL_LFO_TARGET inline void estimateSines (const double* u, double* out, int count) noexcept
{
    for (int k = 0; k < count; k += V::width)
    {
        const auto half = halfSine (V::load (u + k));
        V::store (out + k, V::add (half, half));
    }
}
