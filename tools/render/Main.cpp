/*
    glazewheel-render: runs a VST3 bundle over an audio file, as a host would, and writes the result.

        glazewheel-render [options] INPUT OUTPUT.wav
        glazewheel-render --list
        glazewheel-render --list-presets
        glazewheel-render --make-demo DIRECTORY
        glazewheel-render --help

    The plug-in is loaded through JUCE's VST3 hosting and the bundle's exported factory; nothing of
    the plug-in's own code is linked in. Its parameter table names the parameter IDs it knows.

    This is the tool's one source unit: its parts are the headers beside it, one concern each.
*/

#include "DemoInputs.h"
#include "HostedPlugin.h"
#include "Options.h"
#include "Render.h"

namespace
{

/** The bundle this build made: three levels above its shared object. */
juce::File builtBundle()
{
    return juce::File (GLAZEWHEEL_BUILT_PLUGIN).getParentDirectory().getParentDirectory().getParentDirectory();
}

/*  Refuses a command line without exactly an input and an output file. A mistyped option before
    the files takes the next argument as its value, so the parameters are checked first: the typo
    is named in one line, wherever it stands. */
[[noreturn]] void refuseFileCount (const Options& options)
{
    if (! options.values.empty())
        applyParameters (*inspectPlugin (options.plugin), options.values);

    throw Failure { juce::String ("expected an input and an output file\n") + usage };
}

} // namespace

int main (int argc, char** argv)
{
    // Before JUCE starts a thread: an interruption removes the partial files (WholeFiles.h).
    try
    {
        WholeFiles::holdInterruptions ("glazewheel-render");
    }
    catch (const WholeFiles::Failure& failure)
    {
        std::fprintf (stderr, "glazewheel-render: %s\n", failure.message.c_str());
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        juce::StringArray args;

        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));

        const auto options = parseOptions (args, juce::File::getCurrentWorkingDirectory(), builtBundle());

        if (options.help)
        {
            std::fputs (usage, stdout);
        }
        else if (options.makeDemo)
        {
            writeDemoInputs (options.demoDirectory);
        }
        else if (options.list)
        {
            listPlugin (*inspectPlugin (options.plugin));
        }
        else if (options.listPresets)
        {
            listFactoryPresets();
        }
        else if (options.files.size() != 2)
        {
            refuseFileCount (options);
        }
        else
        {
            render (options);
        }

        if (std::fflush (stdout) != 0 || std::ferror (stdout) != 0)
            throw Failure { "cannot write to standard output" };
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "glazewheel-render: %s\n", failure.message.toRawUTF8());
        return 1;
    }
    catch (const WholeFiles::Failure& failure)
    {
        std::fprintf (stderr, "glazewheel-render: %s\n", failure.message.c_str());
        return 1;
    }

    return 0;
}
