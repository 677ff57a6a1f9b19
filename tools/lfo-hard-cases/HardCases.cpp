/*
    glazewheel-lfo-hard-cases: searches for LFO arguments whose value on 0 to 1,
    t = sin (u * 2 pi) * 0.5 + 0.5 in double, lies within a unit in the last place of a point halfway
    between two floats, where rounding t to float is hardest to decide. The LFO tests keep a table of
    what it finds. Prints one table row per case: the argument u in cycles, t's distance from the
    halfway point in units of t's last place (0: t is exactly halfway, a tie that rounds to the even
    float), and the region searched.

    For each region it takes a few floats f, the halfway point m above f, solves
    sin (u * 2 pi) = 2m - 1 for u on both sides of the sine's peak or trough, and tries the doubles
    around that u.
*/

#include <cmath>
#include <cstdio>
#include <random>
#include <set>

namespace
{

constexpr double twoPi = 6.283185307179586;

double valueOnZeroToOne (double u)
{
    return std::sin (u * twoPi) * 0.5 + 0.5;
}

/** The distance of t from m in units of t's last place. */
double distanceInUlps (double t, double m)
{
    return std::fabs (t - m) / (std::nextafter (t, 2.0) - t);
}

struct Region
{
    const char* name;
    float low, high; // the floats f the halfway points lie above
};

void search (const Region& region, int floatsToTry, std::mt19937_64& rng, std::set<double>& found)
{
    std::uniform_real_distribution<float> pick (region.low, region.high);

    for (int i = 0; i < floatsToTry; ++i)
    {
        const auto f = pick (rng);
        const auto m = ((double) f + (double) std::nextafter (f, 2.0f)) * 0.5;

        // u on the rising and the falling side of each half of the cycle.
        const auto x = std::asin (2.0 * m - 1.0) / twoPi;
        const double guesses[] { x < 0.0 ? x + 1.0 : x, 0.5 - x };

        for (const auto guess : guesses)
        {
            auto best = guess;
            auto bestDistance = distanceInUlps (valueOnZeroToOne (guess), m);
            auto below = guess, above = guess;

            for (int step = 0; step < 4000; ++step)
            {
                below = std::nextafter (below, -1.0);
                above = std::nextafter (above, 2.0);

                for (const auto u : { below, above })
                {
                    const auto distance = distanceInUlps (valueOnZeroToOne (u), m);

                    if (distance < bestDistance)
                    {
                        best = u;
                        bestDistance = distance;
                    }
                }
            }

            if (bestDistance <= 1.0 && found.insert (best).second)
                std::printf ("    { %a, %.3f },   // %s\n", best, bestDistance, region.name);
        }
    }
}

} // namespace

int main()
{
    std::mt19937_64 rng (20261221);

    const Region regions[] {
        { "t in [0.5, 1)", 0.5f, 0.99999f },
        { "t in [0.25, 0.5)", 0.25f, 0.49999f },
        { "t in [2^-10, 2^-9): the trough's sides", 0x1.0p-10f, 0x1.fp-10f },
        { "t in [2^-30, 2^-29): near the trough", 0x1.0p-30f, 0x1.fp-30f },
        { "t just below 1: the peak", 0.9999999f, 0.99999994f },
    };

    std::set<double> found;

    for (const auto& region : regions)
        search (region, 3, rng, found);

    return 0;
}
