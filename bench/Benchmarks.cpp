// Engine, LFO kernel and editor costs, in-process. The engine is set against the floor its
// description imposes: two double-precision sines per stereo sample. How to run it and what it
// measured: docs/performance.md.

#include "BenchSupport.h"
#include "support/PluginHarness.h"

#include "plugin/FlangerEngine.h"
#include "plugin/Lfo.h"

namespace
{

using bench::sampleRate;

/** Times process (buffer) on blocks of state.range (0) samples, each a copy of an input of the
    given level (0: silence), with beforeEach() before each. Eight loud blocks go first, which with
    a feedback of 90 % leave a loud tail in the delay line: a silent input measures its decay. */
template <typename Process, typename BeforeEach>
void runBlocks (benchmark::State& state, int channels, float inputLevel, Process&& process, BeforeEach&& beforeEach)
{
    const auto block = (int) state.range (0);
    const auto loud = harness::noise (channels, 4096, 1);
    auto buffer = loud;

    for (int i = 0; i < 8; ++i)
    {
        buffer = loud;
        process (buffer);
    }

    const auto input = inputLevel > 0.0f ? harness::noise (channels, block, 1, inputLevel) : [block, channels]
    { juce::AudioBuffer<float> s (channels, block); s.clear(); return s; }();
    buffer.setSize (channels, block);

    for (auto _ : state)
    {
        beforeEach();
        buffer.makeCopyOf (input, true);
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    bench::perSampleAndChannel (state, block, channels);
}

/** The engine through the processor, as JUCE's client calls it. */
void runEngine (benchmark::State& state, float inputLevel, bool glide = false, int channels = 2)
{
    auto plugin = harness::createPlugin();

    if (! harness::useChannels (*plugin, channels))
    {
        state.SkipWithError ("the plug-in refused the layout");
        return;
    }

    harness::setPlain (*plugin, 2, 90.0f);
    plugin->prepareToPlay (sampleRate, (int) state.range (0));

    juce::MidiBuffer midi;
    bool up = false;

    runBlocks (
        state, channels, inputLevel, [&] (juce::AudioBuffer<float>& buffer)
        { plugin->processBlock (buffer, midi); },
        [&]
        {
            // Gliding: a new mix target every block keeps the smoothers moving.
            if (glide)
                harness::setPlain (*plugin, 3, (up = ! up) ? 60.0f : 40.0f);
        });
}

/** The engine on its own, at the same values: what the processor adds is the difference. */
void EngineAloneLoud (benchmark::State& state)
{
    FlangerEngine::Values values {};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = glazewheel::parameterTable[i].defaultValue;

    values[glazewheel::feedbackIndex] = 90.0f;

    FlangerEngine engine;
    engine.prepare (sampleRate, values);

    runBlocks (
        state, 2, 1.0f, [&] (juce::AudioBuffer<float>& buffer)
        { engine.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), values); },
        [] {});
}

void EngineLoud (benchmark::State& state) { runEngine (state, 1.0f); }
void EngineSilentTail (benchmark::State& state) { runEngine (state, 0.0f); }
void EngineGliding (benchmark::State& state) { runEngine (state, 1.0f, true); }
void EngineLoudMono (benchmark::State& state) { runEngine (state, 1.0f, false, 1); }

/** One kernel stepping the phase through a chunk of 64 samples at 0.28 Hz and filling both
    channels' LFO values. */
void LfoKernel (benchmark::State& state, Lfo::Filler fill)
{
    double increments[Lfo::maxCount];
    float left[Lfo::maxCount], right[Lfo::maxCount];
    float* values[] { left, right };
    double phase = 0.0;

    std::fill (std::begin (increments), std::end (increments), 0.28 / sampleRate);

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (fill (phase, increments, Lfo::maxCount, 2, values));
        benchmark::ClobberMemory();
    }

    state.counters["ns/value"] = benchmark::Counter (2.0 * Lfo::maxCount * 1.0e-9,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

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

/** Each engine run's cost as a multiple of the floor at the same block size, mono's as a multiple
    of stereo's, and the engine's alone as a multiple of its cost through the processor. */
class RatioReporter final : public bench::FastestRunReporter
{
    void summary() override
    {
        std::printf ("\nCost relative to the two-sine floor (same block size), fastest repetitions:\n");

        for (const std::string block : { "64", "512", "4096" })
        {
            const auto floor = time ("SineFloor/" + block);
            const auto loud = time ("EngineLoud/" + block);

            // Mono's time covers one channel, so per stereo frame it would count half.
            std::printf ("  block %5s: loud %s, silent tail after loud feedback %s, loud while the mix glides %s, mono %s (%s of stereo), loud without the processor %s (%s of with it)\n",
                         block.c_str(), ratio (loud, floor).c_str(), ratio (time ("EngineSilentTail/" + block), floor).c_str(),
                         ratio (time ("EngineGliding/" + block), floor).c_str(), ratio (time ("EngineLoudMono/" + block), floor).c_str(),
                         ratio (time ("EngineLoudMono/" + block), loud).c_str(), ratio (time ("EngineAloneLoud/" + block), floor).c_str(),
                         ratio (time ("EngineAloneLoud/" + block), loud).c_str());
        }
    }
};

} // namespace

BENCHMARK (bench::SineFloor)->Name ("SineFloor")->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (EngineLoud)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (EngineSilentTail)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (EngineGliding)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (EngineLoudMono)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (EngineAloneLoud)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK_CAPTURE (LfoKernel, plain, Lfo::fillPlain);
#if GLAZEWHEEL_X64
BENCHMARK_CAPTURE (LfoKernel, sse2, Lfo::Sse2::fill);
#endif
BENCHMARK (EditorPaint)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

#if GLAZEWHEEL_X64
    if (Lfo::Avx2::isSupported())
        benchmark::RegisterBenchmark ("LfoKernel/avx2", LfoKernel, Lfo::Avx2::fill);
#endif

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
