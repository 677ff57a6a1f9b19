#pragma once

// The built module with one instance set up as a host sets one up, and a block's process data:
// what the benchmarks that host the plug-in through its exported factory share.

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

    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float*> inputPointers, outputPointers;
    Steinberg::Vst::AudioBusBuffers inputBus, outputBus;
    host::ParameterChanges changes;
    Steinberg::Vst::ProcessData data;

    /** Loud white noise as input, once set up. */
    ModuleSession (const std::string& binary, int channels, int block)
        : module (binary)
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
        instance->setup (sampleRate, block);
        instance->start();

        inputs = loudNoise (channels, block);
        outputs.assign ((size_t) channels, std::vector<float> ((size_t) block));

        for (int ch = 0; ch < channels; ++ch)
        {
            inputPointers.push_back (inputs[(size_t) ch].data());
            outputPointers.push_back (outputs[(size_t) ch].data());
        }

        inputBus.numChannels = outputBus.numChannels = channels;
        inputBus.channelBuffers32 = inputPointers.data();
        outputBus.channelBuffers32 = outputPointers.data();

        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = block;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = &changes;
    }

    bool isReady() const                { return instance != nullptr && instance->isValid(); }

    Steinberg::tresult process()        { return instance->processor->process (data); }
};

} // namespace bench
