// A module with nothing but a VST3 module's entry points, for the test host's own tests: its entry
// call answers as the test says and both its entry and exit calls leave a mark (FakeModule.h). It
// has no factory to give.

#include "FakeModule.h"

#if defined(_WIN32)
 #define GLAZEWHEEL_FAKE_EXPORT extern "C" __declspec(dllexport)
#else
 #define GLAZEWHEEL_FAKE_EXPORT extern "C" __attribute__ ((visibility ("default")))
#endif

namespace
{
bool enter()
{
    fakemodule::set (fakemodule::calls, fakemodule::get (fakemodule::calls) + "e");
    return fakemodule::get (fakemodule::entryAnswer) != "false";
}

bool leave()
{
    fakemodule::set (fakemodule::calls, fakemodule::get (fakemodule::calls) + "x");
    return true;
}
}

#if defined(_WIN32)
GLAZEWHEEL_FAKE_EXPORT bool InitDll();
GLAZEWHEEL_FAKE_EXPORT bool ExitDll();

bool InitDll() { return enter(); }
bool ExitDll() { return leave(); }
#else
GLAZEWHEEL_FAKE_EXPORT bool ModuleEntry (void*);
GLAZEWHEEL_FAKE_EXPORT bool ModuleExit();

bool ModuleEntry (void*) { return enter(); }
bool ModuleExit() { return leave(); }
#endif

GLAZEWHEEL_FAKE_EXPORT void* GetPluginFactory();
void* GetPluginFactory() { return nullptr; }
