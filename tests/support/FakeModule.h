#pragma once

// What the fake module (FakeModule.cpp) and the test that loads it agree on: how its entry call
// answers, and which of its calls it has had. Both live in the process's environment, which the
// module shares with the test and which outlasts the module once it is unloaded.

#include <string>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#else
 #include <cstdlib>
#endif

namespace fakemodule
{

/** "false" makes the entry call fail; anything else, or nothing, makes it succeed. */
constexpr const char* entryAnswer = "GLAZEWHEEL_FAKE_MODULE_ENTRY";

/** One letter per call, in order: 'e' for the entry call, 'x' for the exit call. */
constexpr const char* calls = "GLAZEWHEEL_FAKE_MODULE_CALLS";

// A statically linked Windows DLL has a C runtime, and so a copy of the environment, of its own:
// only the process's environment itself is shared.
inline std::string get (const char* name)
{
#if defined(_WIN32)
    char value[256] {};
    const auto length = GetEnvironmentVariableA (name, value, sizeof (value));
    return length < sizeof (value) ? std::string (value, length) : std::string();
#else
    const auto* value = std::getenv (name);
    return value != nullptr ? value : "";
#endif
}

inline void set (const char* name, const std::string& value)
{
#if defined(_WIN32)
    SetEnvironmentVariableA (name, value.c_str());
#else
    setenv (name, value.c_str(), 1);
#endif
}

} // namespace fakemodule
