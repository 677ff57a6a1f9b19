// The module tests' entry point: the module under test and the options from the command line.

#include "ModuleTest.h"

#include <cstdio>
#include <cstring>

#if ! defined(_WIN32)
 #include <X11/Xlib.h>
#endif

using namespace moduletests;

int main (int argc, char** argv)
{
#if ! defined(_WIN32)
    // As hosts do: the plug-in's threads use Xlib too, so it must be thread-safe from the start.
    XInitThreads();
#endif
    testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const auto valueOf = [&] (const char* option)
        { return argument.substr (std::strlen (option)); };

        if (argument.rfind ("--write-reference=", 0) == 0)
            referenceToWrite = valueOf ("--write-reference=");
        else if (argument.rfind ("--compare-reference=", 0) == 0)
            referenceToCompare = valueOf ("--compare-reference=");
        else if (argument.rfind ("--screenshot=", 0) == 0)
            screenshotPath = valueOf ("--screenshot=");
        else if (bundleBinary.empty())
            bundleBinary = argument;
    }

    if (bundleBinary.empty())
    {
        std::fprintf (stderr, "usage: %s path/to/module [--write-reference=FILE] [--compare-reference=FILE] [--screenshot=PNG]\n", argv[0]);
        return 2;
    }

    // The fixed render for the other platform's tests is written, not tested, here.
    if (! referenceToWrite.empty() && ! writeFixedRender (referenceToWrite))
        return 1;

    return RUN_ALL_TESTS();
}
