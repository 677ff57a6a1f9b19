// Engine and editor costs. The engine is set against the floor its description imposes: two
// double-precision sines per stereo sample. Run: build/<lane>/bench/glazewheel_bench, with
// --benchmark_repetitions=12 on a busy machine.

#include "support/PluginHarness.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

namespace
{

constexpr double sampleRate = 48000.0;

void perSampleAndChannel (benchmark::State& state, int samplesPerIteration)
{
    state.counters["ns/sample/ch"] = benchmark::Counter ((double) samplesPerIteration * 2.0 * 1.0e-9,
                                                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** The floor: the LFO's two sines per stereo sample, with the phase advancing as the engine's does. */
void SineFloor (benchmark::State& state)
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

void runEngine (benchmark::State& state, float inputLevel, bool glide = false)
{
    const auto block = (int) state.range (0);
    auto plugin = harness::createPlugin();
    harness::setPlain (*plugin, 2, 90.0f);
    plugin->prepareToPlay (sampleRate, block);

    juce::MidiBuffer midi;
    const auto loud = harness::noise (2, 4096, 1);
    auto buffer = loud;

    // Prime the delay line with a loud feedback tail; a silent run then measures its decay.
    for (int i = 0; i < 8; ++i)
    {
        buffer = loud;
        plugin->processBlock (buffer, midi);
    }

    const auto input = inputLevel > 0.0f ? harness::noise (2, block, 1, inputLevel) : [block] { juce::AudioBuffer<float> s (2, block); s.clear(); return s; }();
    buffer.setSize (2, block);

    bool up = false;

    for (auto _ : state)
    {
        // Gliding: a new mix target every block keeps the smoothers moving.
        if (glide)
            harness::setPlain (*plugin, 3, (up = ! up) ? 60.0f : 40.0f);

        buffer.makeCopyOf (input, true);
        plugin->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    perSampleAndChannel (state, block);
}

void EngineLoud (benchmark::State& state)          { runEngine (state, 1.0f); }
void EngineSilentTail (benchmark::State& state)    { runEngine (state, 0.0f); }
void EngineGliding (benchmark::State& state)       { runEngine (state, 1.0f, true); }

void EditorPaint (benchmark::State& state)
{
    auto plugin = harness::createPlugin();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paint (g);
    }

    state.counters["us/paint"] = benchmark::Counter (1.0e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    editor.reset();
}

/** Prints, after the usual table, each engine run's cost as a multiple of the floor. With
    --benchmark_repetitions it takes each benchmark's fastest repetition, the one least disturbed
    by whatever else the machine was doing. */
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration)
                continue;

            const auto [it, isNew] = costs.emplace (run.run_name.str(), run.GetAdjustedRealTime());

            if (! isNew)
                it->second = std::min (it->second, run.GetAdjustedRealTime());
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\nCost relative to the two-sine floor (same block size):\n");

        for (const auto* block : { "64", "512", "4096" })
        {
            const auto floor = costs["SineFloor/" + std::string (block)];

            if (floor <= 0.0)
                continue;

            std::printf ("  block %5s: loud %.2fx, silent tail after loud feedback %.2fx, loud while the mix glides %.2fx\n", block,
                         costs["EngineLoud/" + std::string (block)] / floor,
                         costs["EngineSilentTail/" + std::string (block)] / floor,
                         costs["EngineGliding/" + std::string (block)] / floor);
        }
    }

private:
    std::map<std::string, double> costs;
};

} // namespace

BENCHMARK (SineFloor)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (EngineLoud)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (EngineSilentTail)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (EngineGliding)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (EditorPaint)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
