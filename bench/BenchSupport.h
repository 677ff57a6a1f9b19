#pragma once

// What the benchmark programs share: the floor that the engine is set against (two
// double-precision sines per stereo sample, with the phase advancing as the engine's does), the
// per-sample counter, the hosted benchmarks' input, and a reporter that keeps each benchmark's
// fastest repetition.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace bench
{

constexpr double sampleRate = 48000.0;

/** Reports a benchmark's time per sample and channel, for stereo blocks of the given size. */
inline void perSampleAndChannel (benchmark::State& state, int samplesPerIteration, int channels = 2)
{
    state.counters["ns/sample/ch"] = benchmark::Counter ((double) samplesPerIteration * channels * 1.0e-9,
                                                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** The floor: the LFO's two sines per stereo sample. */
inline void SineFloor (benchmark::State& state)
{
    const auto block = (int) state.range (0);
    double phase = 0.0;
    const double increment = 0.28 / sampleRate;
    std::vector<float> out ((size_t) block * 2);

    for (auto _ : state)
    {
        for (int k = 0; k < block; ++k)
        {
            for (int ch = 0; ch < 2; ++ch)
                out[(size_t) (k * 2 + ch)] = (float) (std::sin ((ch * 0.25 + phase) * 6.283185307179586) * 0.5 + 0.5);

            phase += increment;
            phase -= std::floor (phase);
        }

        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }

    perSampleAndChannel (state, block);
}

/** Whether a run measured nothing (it was skipped, or failed): Google Benchmark 1.8 and newer
    (Debian 13's 1.9) say so in the run's `skipped`, older ones (Debian 12's 1.7) in its
    `error_occurred`. */
template <typename Run, typename = void>
constexpr bool runsSaySkipped = false;

template <typename Run>
constexpr bool runsSaySkipped<Run, std::void_t<decltype (std::declval<const Run&>().skipped)>> = true;

template <typename Run>
bool measuredNothing (const Run& run)
{
    if constexpr (runsSaySkipped<Run>)
        return run.skipped != decltype (run.skipped) {};
    else
        return run.error_occurred;
}

/** Prints, after the usual table, whatever summary() makes of each benchmark's fastest
    repetition: with --benchmark_repetitions, the one least disturbed by the rest of the machine. */
class FastestRunReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || measuredNothing (run))
                continue;

            const auto [it, isNew] = fastest.emplace (run.run_name.str(), run.GetAdjustedRealTime());

            if (! isNew)
                it->second = std::min (it->second, run.GetAdjustedRealTime());
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        summary();
    }

protected:
    virtual void summary() = 0;

    /** The fastest repetition of a benchmark, or 0 if it did not run. */
    double time (const std::string& name) const
    {
        const auto it = fastest.find (name);
        return it != fastest.end() ? it->second : 0.0;
    }

    /** One benchmark's time as a multiple of another's, printed as "1.23x" or "-" if either is missing. */
    std::string ratio (double numerator, double denominator) const
    {
        if (numerator <= 0.0 || denominator <= 0.0)
            return "-";

        char text[32];
        std::snprintf (text, sizeof (text), "%.2fx", numerator / denominator);
        return text;
    }

private:
    std::map<std::string, double> fastest;
};

} // namespace bench
