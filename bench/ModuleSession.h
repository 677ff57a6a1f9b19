#pragma once

// The built module with one instance set up as a host sets one up, and a block of loud noise made
// ready for it: what the benchmarks that host the plug-in through its exported factory share.

#include "BenchSupport.h"
#include "host/Vst3Host.h"

#include <memory>

namespace bench
{

struct ModuleSession
{
    host::Module module;
    host::HostApplication hostApp;
    host::Ref<Steinberg::IPluginFactory> factory;
    std::unique_ptr<host::Instance> instance;
    host::PreparedBlock block;

    ModuleSession (const std::string& binary, int channels, int blockSize)
        : module (binary), block (host::whiteNoise (channels, blockSize, 1))
    {
        using namespace Steinberg;

        if (! module.isLoaded() || ! (factory = module.createFactory()))
            return;

        if (auto factory3 = host::Ref<IPluginFactory3>::query (factory.get()))
            factory3->setHostContext (hostApp.context());

        instance = std::make_unique<host::Instance> (*factory, hostApp);

        if (! instance->isValid())
            return;

        auto arrangement = channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        instance->processor->setBusArrangements (&arrangement, 1, &arrangement, 1);
        instance->setup (sampleRate, blockSize);
        instance->start();
    }

    bool isReady() const                { return instance != nullptr && instance->isValid(); }

    Steinberg::tresult process()        { return block.process (*instance->processor); }
};

} // namespace bench
