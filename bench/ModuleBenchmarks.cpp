// The plug-in as a host runs it: the built bundle loaded through its exported factory, its
// component's process call timed on 512-frame blocks less the same loop without the call, and set
// against the two-sine floor measured in the same run. Run it with a display (the module's client
// starts JUCE's GUI support): tests/run-with-display.sh build/<lane>/bench/glazewheel_module_bench
// [--module=path/to/Glazewheel.so] --benchmark_repetitions=12

#include "ModuleSession.h"
#include "plugin/ParameterTable.h"

#include <cstring>

namespace
{

using namespace host;

std::string moduleBinary = GLAZEWHEEL_BUILT_MODULE;

constexpr Vst::ParamID feedbackId = glazewheel::vst3ParameterId ("feedback"), mixId = glazewheel::vst3ParameterId ("mix");
constexpr int block = 512;

/** Runs blocks through the module, or (call false) the same host loop without the call. */
void runModule (benchmark::State& state, bool silent, bool glide, int channels, bool call)
{
    bench::ModuleSession session (moduleBinary, channels, block);

    if (! session.isReady())
    {
        state.SkipWithError ("the module did not load or set up");
        return;
    }

    // Prime the delay line with a loud feedback tail (feedback 90 % is normalised 1); a silent
    // run then measures its decay.
    session.block.changes.add (feedbackId, 0, 1.0);

    for (int i = 0; i < 8; ++i)
    {
        if (session.process() != kResultOk)
        {
            state.SkipWithError ("process failed");
            return;
        }

        session.block.changes.clear();
    }

    if (silent)
        for (auto& channel : session.block.inputs)
            std::fill (channel.begin(), channel.end(), 0.0f);

    bool up = false;

    for (auto _ : state)
    {
        // Gliding: a new mix target every block, delivered as a host delivers automation.
        if (glide)
        {
            session.block.changes.clear();
            session.block.changes.add (mixId, 0, (up = ! up) ? 0.6 : 0.4);
        }

        if (call)
            benchmark::DoNotOptimize (session.process());

        benchmark::DoNotOptimize (session.block.outputs[0].data());
        benchmark::ClobberMemory();
    }

    bench::perSampleAndChannel (state, block, channels);
}

void ModuleLoud (benchmark::State& state)          { runModule (state, false, false, 2, true); }
void ModuleSilentTail (benchmark::State& state)    { runModule (state, true, false, 2, true); }
void ModuleGliding (benchmark::State& state)       { runModule (state, false, true, 2, true); }
void ModuleLoudMono (benchmark::State& state)      { runModule (state, false, false, 1, true); }
void HostLoop (benchmark::State& state)            { runModule (state, false, false, 2, false); }
void HostLoopGliding (benchmark::State& state)     { runModule (state, false, true, 2, false); }

/** Each run less its host loop, as a multiple of the floor. */
class RatioReporter final : public bench::FastestRunReporter
{
    void summary() override
    {
        const auto floor = time ("SineFloor/512");
        const auto loop = time ("HostLoop"), glidingLoop = time ("HostLoopGliding");
        const auto mono = time ("ModuleLoudMono") - loop, loud = time ("ModuleLoud") - loop;

        std::printf ("\nThe module's process call at 512-frame blocks, less the host loop, relative to the two-sine floor"
                     " (fastest repetitions):\n  loud %s, silent tail after loud feedback %s, loud while the mix glides %s, mono %s (%s of stereo)\n",
                     ratio (loud, floor).c_str(), ratio (time ("ModuleSilentTail") - loop, floor).c_str(),
                     ratio (time ("ModuleGliding") - glidingLoop, floor).c_str(), ratio (mono, floor).c_str(), ratio (mono, loud).c_str());
    }
};

} // namespace

BENCHMARK (bench::SineFloor)->Name ("SineFloor")->Arg (block);
BENCHMARK (ModuleLoud);
BENCHMARK (ModuleSilentTail);
BENCHMARK (ModuleGliding);
BENCHMARK (ModuleLoudMono);
BENCHMARK (HostLoop);
BENCHMARK (HostLoopGliding);

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--module=", 9) == 0)
            moduleBinary = argv[i] + 9;

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
