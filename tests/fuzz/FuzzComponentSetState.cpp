// libFuzzer target: arbitrary bytes as the component state a host hands to the built bundle,
// through the VST3 interface. The module must neither crash nor read outside the stream.

#include "host/Vst3Host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace host;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // One instance for the whole run, hosted as the module tests host it: with a host context that
    // offers the Linux run loop, so that the plug-in runs no message thread of its own.
    struct Host
    {
        Host()
        {
            if (! module.isLoaded())
            {
                std::fprintf (stderr, "cannot load %s: %s\n", GLAZEWHEEL_BUNDLE_BINARY, module.error().c_str());
                std::abort();
            }

            factory = openFactory (module, hostApp);
            instance = std::make_unique<Instance> (*factory, hostApp);

            if (! instance->isValid())
                std::abort();
        }

        Module module { GLAZEWHEEL_BUNDLE_BINARY };
        HostApplication hostApp;
        Ref<IPluginFactory> factory;
        std::unique_ptr<Instance> instance;
    };

    static Host host;
    auto& instance = *host.instance;

    instance.loadState (std::vector<uint8> (data, data + size));

    for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        instance.controller->getParameterInfo (i, info);

        if (! std::isfinite (instance.normalised (info.id)))
            std::abort();
    }

    return 0;
}
