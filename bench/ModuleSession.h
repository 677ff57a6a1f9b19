#pragma once

// What the benchmarks that host plug-ins share: the built module with one instance set up as a
// host sets one up and a block of loud noise made ready for it, the module's path (which
// --module=PATH replaces), and the timing of a plug-in's call on such blocks.

#include "BenchSupport.h"
#include "host/Vst3Host.h"
#include "support/WhiteNoise.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace bench
{

/** The module the hosted benchmarks load: the one built beside them, or --module=PATH. */
inline std::string moduleBinary = GLAZEWHEEL_BUILT_MODULE;

/** Takes --module=PATH from the command line, before Google Benchmark sees it. */
inline void takeModuleArgument (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--module=", 9) == 0)
            moduleBinary = argv[i] + 9;
}

struct ModuleSession
{
    host::Module module;
    host::HostApplication hostApp;
    host::Ref<Steinberg::IPluginFactory> factory;
    std::unique_ptr<host::Instance> instance;
    host::PreparedBlock block;

    ModuleSession (int channels, int blockSize)
        : module (moduleBinary), block (support::whiteNoise (channels, blockSize, 1))
    {
        using namespace Steinberg;

        if (! module.isLoaded() || ! (factory = host::openFactory (module, hostApp)))
            return;

        instance = std::make_unique<host::Instance> (*factory, hostApp);

        if (! instance->isValid())
            return;

        auto arrangement = channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        ready = instance->processor->setBusArrangements (&arrangement, 1, &arrangement, 1) == kResultTrue
                && instance->setup (sampleRate, blockSize) == kResultOk
                && instance->start() == kResultOk;
    }

    /** True once the module loaded and took the layout, the set-up and the activation. */
    bool isReady() const { return ready; }

    Steinberg::tresult process() { return block.process (*instance->processor); }

private:
    bool ready = false;
};

/** True if every channel holds finite samples, not all zero: a plug-in that wrote nothing would
    look cheap. */
inline bool isAudible (const std::vector<std::vector<float>>& outputs)
{
    return std::all_of (outputs.begin(), outputs.end(), [] (const std::vector<float>& channel)
                        { return std::all_of (channel.begin(), channel.end(), [] (float s)
                                              { return std::isfinite (s); })
                                 && std::any_of (channel.begin(), channel.end(), [] (float s)
                                                 { return s != 0.0f; }); });
}

/** Times process() (true when the call succeeded) on one block after a few blocks to settle, or
    (call false) the same loop without the call. Unless silence is expected, the output must then
    be audible; a plug-in whose output is its input unchanged is labelled so; and a call that fails
    at any point turns the benchmark into an error instead of a figure. */
template <typename Process>
void timeBlocks (benchmark::State& state, const std::vector<std::vector<float>>& inputs,
                 const std::vector<std::vector<float>>& outputs, Process&& process, bool call, bool silenceExpected = false)
{
    constexpr int settlingBlocks = 8;

    for (int i = 0; i < settlingBlocks; ++i)
    {
        if (! process())
        {
            state.SkipWithError ("process failed");
            return;
        }
    }

    if (! silenceExpected && ! isAudible (outputs))
    {
        state.SkipWithError ("the output is silent or not finite");
        return;
    }

    if (outputs == inputs)
        state.SetLabel ("its output is the dry input");

    const auto* output = outputs[0].data();
    long failed = 0;

    for (auto _ : state)
    {
        if (call && ! process())
            ++failed;

        benchmark::DoNotOptimize (output);
        benchmark::ClobberMemory();
    }

    if (failed > 0)
    {
        state.SkipWithError ("process failed while it was timed");
        return;
    }

    perSampleAndChannel (state, (int) outputs[0].size(), (int) outputs.size());
}

} // namespace bench
