// The plug-in as a host runs it: the built bundle loaded through its exported factory, its
// component's process call timed on 512-frame blocks less the same loop without the call, and set
// against the two-sine floor measured in the same run. It needs a display (the module's client
// starts JUCE's GUI support); --module=PATH times another module. How to run it and what it
// measured: docs/performance.md.

#include "ModuleSession.h"
#include "plugin/ParameterTable.h"

namespace
{

using namespace host;

constexpr Vst::ParamID feedbackId = glazewheel::vst3ParameterIds[glazewheel::feedbackIndex],
                       mixId = glazewheel::vst3ParameterIds[glazewheel::mixIndex];
constexpr int block = 512;

/** Runs blocks through the module, or (call false) the same host loop without the call. */
void runModule (benchmark::State& state, bool silent, bool glide, int channels, bool call)
{
    bench::ModuleSession session (channels, block);

    if (! session.isReady())
    {
        state.SkipWithError ("the module did not load or set up");
        return;
    }

    // The parameter changes are made up front, as a real-time host makes them: feedback to 90 %
    // (normalised 1) for the first block, and for gliding a new mix target every block.
    ParameterChanges none, feedbackUp, mixUp, mixDown;
    feedbackUp.add (feedbackId, 0, 1.0);
    mixUp.add (mixId, 0, 0.6);
    mixDown.add (mixId, 0, 0.4);
    auto& data = session.block.data;

    // Prime the delay line with a loud feedback tail; a silent run then measures its decay.
    for (int i = 0; i < 8; ++i)
    {
        data.inputParameterChanges = i == 0 ? &feedbackUp : &none;

        if (session.process() != kResultOk)
        {
            state.SkipWithError ("process failed");
            return;
        }
    }

    if (silent)
        for (auto& channel : session.block.inputs)
            std::fill (channel.begin(), channel.end(), 0.0f);

    auto up = false;

    bench::timeBlocks (
        state, session.block.inputs, session.block.outputs, [&]
        {
        if (glide)
            data.inputParameterChanges = (up = ! up) ? &mixUp : &mixDown;

        return session.process() == kResultOk; },
        call, silent);
}

void ModuleLoud (benchmark::State& state) { runModule (state, false, false, 2, true); }
void ModuleSilentTail (benchmark::State& state) { runModule (state, true, false, 2, true); }
void ModuleGliding (benchmark::State& state) { runModule (state, false, true, 2, true); }
void ModuleLoudMono (benchmark::State& state) { runModule (state, false, false, 1, true); }
void HostLoop (benchmark::State& state) { runModule (state, false, false, 2, false); }

/** Each run less the host loop, as a multiple of the floor. */
class RatioReporter final : public bench::FastestRunReporter
{
    void summary() override
    {
        const auto floor = time ("SineFloor/512"), loop = time ("HostLoop");
        const auto net = [&] (const char* name)
        { return time (name) - loop; };
        const auto mono = net ("ModuleLoudMono"), loud = net ("ModuleLoud");

        std::printf ("\nThe module's process call at 512-frame blocks, less the host loop, relative to the two-sine floor"
                     " (fastest repetitions):\n  loud %s, silent tail after loud feedback %s, loud while the mix glides %s, mono %s (%s of stereo)\n",
                     ratio (loud, floor).c_str(), ratio (net ("ModuleSilentTail"), floor).c_str(),
                     ratio (net ("ModuleGliding"), floor).c_str(), ratio (mono, floor).c_str(), ratio (mono, loud).c_str());
    }
};

} // namespace

BENCHMARK (bench::SineFloor)->Name ("SineFloor")->Arg (block);
BENCHMARK (ModuleLoud);
BENCHMARK (ModuleSilentTail);
BENCHMARK (ModuleGliding);
BENCHMARK (ModuleLoudMono);
BENCHMARK (HostLoop);

int main (int argc, char** argv)
{
    bench::takeModuleArgument (argc, argv);
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
