#pragma once

// The fixture of the module-level test programs: the module under test loaded, a host context,
// and a factory that has been given that context, as a host sets itself up.

#include "host/Vst3Host.h"

#include <gtest/gtest.h>

namespace host
{

/** The module under test; each test program sets it from its command line. */
inline std::string bundleBinary;

struct ModuleFixture : testing::Test
{
    Module module { bundleBinary };
    HostApplication hostApp;
    Ref<IPluginFactory> factory;

    void SetUp() override
    {
        ASSERT_TRUE (module.isLoaded()) << module.error();
        factory = openFactory (module, hostApp);
        ASSERT_TRUE (factory);
    }
};

} // namespace host
