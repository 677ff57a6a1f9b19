// glazewheel-render, end to end: the command-line tool hosts the built bundle, and what it writes
// must equal what the plug-in computes in-process for the same input, settings and blocks. A
// failure anywhere, a refused write included, must end in a non-zero exit and no file.

#include "support/PluginHarness.h"

#include "presets/FactoryPresets.h"
#include "support/FloatWav.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace harness;

namespace
{

constexpr double sampleRate = 48000.0;

struct Run
{
    int exitCode;
    juce::String output;
};

/** Runs a program (an absolute path) with its standard output and error captured together. With
    a file size limit the program runs as under `ulimit -f`, with SIGXFSZ ignored, so that a write
    beyond the limit fails (EFBIG) instead of killing it: a disk that fills up at that byte. With a
    working directory it runs there, for relative paths. */
Run runProgram (const juce::StringArray& command, std::optional<rlim_t> fileSizeLimit = {}, const juce::File& workingDirectory = {})
{
    const auto directory = workingDirectory.getFullPathName().toStdString();

    std::vector<std::string> arguments;

    for (const auto& a : command)
        arguments.push_back (a.toStdString());

    std::vector<char*> argv;

    for (auto& a : arguments)
        argv.push_back (a.data());

    argv.push_back (nullptr);

    int pipeFds[2];

    if (pipe (pipeFds) != 0)
        return { -1, "cannot make a pipe" };

    const auto child = fork();

    if (child == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        dup2 (pipeFds[1], STDOUT_FILENO);
        dup2 (pipeFds[1], STDERR_FILENO);
        close (pipeFds[0]);
        close (pipeFds[1]);

        if (fileSizeLimit.has_value())
        {
            struct sigaction ignore
            {
            };
            ignore.sa_handler = SIG_IGN;
            const rlimit limit { *fileSizeLimit, *fileSizeLimit };

            if (sigaction (SIGXFSZ, &ignore, nullptr) != 0 || setrlimit (RLIMIT_FSIZE, &limit) != 0)
                _exit (126);
        }

        if (! directory.empty() && chdir (directory.c_str()) != 0)
            _exit (126);

        execv (argv[0], argv.data());
        _exit (127);
    }

    close (pipeFds[1]);

    if (child < 0)
    {
        close (pipeFds[0]);
        return { -1, "cannot fork" };
    }

    std::string output;
    char chunk[4096];

    for (;;)
    {
        const auto n = read (pipeFds[0], chunk, sizeof (chunk));

        if (n > 0)
            output.append (chunk, (size_t) n);
        else if (n == 0 || errno != EINTR)
            break;
    }

    close (pipeFds[0]);
    int status = 0;

    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return { -1, "lost the child process" };

    return { WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status), juce::String::fromUTF8 (output.c_str()) };
}

Run runTool (const juce::StringArray& args, std::optional<rlim_t> fileSizeLimit = {}, const juce::File& workingDirectory = {})
{
    juce::StringArray command { GLAZEWHEEL_RENDER_TOOL };
    command.addArray (args);
    return runProgram (command, fileSizeLimit, workingDirectory);
}

/** A program on the PATH, by its absolute path; empty when there is none. */
juce::String findProgram (const juce::String& name)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (dir).getChildFile (name); file.existsAsFile())
            return file.getFullPathName();

    return {};
}

struct RenderTest : testing::Test
{
    juce::TemporaryFile scratch;
    juce::File dir;

    void SetUp() override
    {
        dir = scratch.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override
    {
        dir.deleteRecursively();
    }

    // Below full scale, so that 16- and 24-bit files hold it without clipping.
    static juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed, float level = 0.8f)
    {
        return harness::noise (channels, samples, seed, level);
    }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate = sampleRate)
    {
        const auto file = dir.getChildFile (name);
        EXPECT_TRUE (floatwav::write (file, audio, rate));
        return file;
    }

    static juce::AudioBuffer<float> readWav (const juce::File& file) { return floatwav::read (file); }

    /** Files a failed run may have left in the scratch directory: outputs and partial files. */
    juce::StringArray leftovers (const juce::StringArray& inputs) const
    {
        juce::StringArray names;

        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, true))
            if (! inputs.contains (f.getFileName()))
                names.add (f.getRelativePathFrom (dir));

        return names;
    }

    /** The plug-in in-process, driven the way the tool drives it. The values should differ from
        the defaults: the tool's plug-in takes a default as no change and keeps the default's own
        value, which may differ in the last bit from the snapped value set here. */
    static juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, std::array<float, 4> values,
                                                     int block, int tailSamples, double rate = sampleRate)
    {
        auto plugin = createPlugin();
        EXPECT_TRUE (useChannels (*plugin, input.getNumChannels()));
        setAll (*plugin, values);
        plugin->prepareToPlay (rate, block);

        const auto total = input.getNumSamples() + tailSamples;
        juce::AudioBuffer<float> out (input.getNumChannels(), total);
        out.clear();

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            out.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += block)
        {
            const auto count = std::min (block, total - start);
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, count);
            plugin->processBlock (view, midi);
        }

        return out;
    }
    /** The largest difference between two buffers of the same shape; infinity when they differ in it. */
    static float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return std::numeric_limits<float>::infinity();

        float largest = 0.0f;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int k = 0; k < a.getNumSamples(); ++k)
                largest = std::max (largest, (float) support::distance (a.getSample (ch, k), b.getSample (ch, k)));

        return largest;
    }
};

//==============================================================================
TEST_F (RenderTest, RenderedFileEqualsInProcessOutput)
{
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        const auto input = noise (channels, 96000, (unsigned) channels);
        const auto in = writeWav ("in.wav", input);
        const auto out = dir.getChildFile ("out.wav");

        const auto run = runTool ({ "--rate", "1.5", "--depth", "60", "--feedback", "-40", "--mix", "70",
                                    "--block", "256", "--tail", "0.5", in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto expected = renderInProcess (input, { 1.5f, 60.0f, -40.0f, 70.0f }, 256, 24000);
        EXPECT_TRUE (sameBits (readWav (out), expected));
    }
}

TEST_F (RenderTest, SixteenAndTwentyFourBitOutputsHoldTheRenderToOneStep)
{
    const auto input = noise (2, 24000, 9, 0.25f);
    const auto in = writeWav ("in.wav", input);
    const auto expected = renderInProcess (input, { 0.7f, 90.0f, 40.0f, 55.0f }, 512, 4800);

    for (const int bits : { 16, 24 })
    {
        SCOPED_TRACE (bits);
        const auto out = dir.getChildFile ("out" + juce::String (bits) + ".wav");
        const auto run = runTool ({ "--bits", juce::String (bits), "--rate", "0.7", "--depth", "90", "--feedback", "40",
                                    "--mix", "55", "--tail", "0.1", in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto decoded = floatwav::decode (out);
        EXPECT_EQ (decoded.bits, bits);
        EXPECT_FALSE (decoded.isFloat);
        EXPECT_EQ (decoded.sampleRate, sampleRate);
        EXPECT_EQ (out.getSize() % 2, 0) << "a RIFF file has an even length";

        // Each sample lies within one step of 2^-(bits - 1) of the rendered float (JUCE's writer
        // rounds through a 32-bit integer, so a step may be lost downwards).
        const auto step = 1.0f / (float) (1 << (bits - 1));
        EXPECT_LE (largestDifference (decoded.audio, expected), step * 1.001f);
    }
}

TEST_F (RenderTest, ReadsFlacAndOggInputs)
{
    const auto sox = findProgram ("sox");
    ASSERT_TRUE (sox.isNotEmpty()) << "the FLAC and Ogg inputs are made with sox, which scripts/setup.sh installs";

    // FLAC is lossless: 24-bit samples come back exactly, so the render must match to the bit.
    {
        auto input = noise (2, 30000, 10, 0.5f);

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < input.getNumSamples(); ++k)
                input.setSample (ch, k, std::round (input.getSample (ch, k) * 8388608.0f) / 8388608.0f);

        const auto wav = writeWav ("flac-source.wav", input);
        const auto flac = dir.getChildFile ("in.flac"), out = dir.getChildFile ("from-flac.wav");
        const auto encode = runProgram ({ sox, "-D", wav.getFullPathName(), "-b", "24", flac.getFullPathName() });
        ASSERT_EQ (encode.exitCode, 0) << encode.output;

        const auto run = runTool ({ "--rate", "0.9", "--depth", "40", "--feedback", "30", "--mix", "60", "--tail", "0.2",
                                    flac.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (sameBits (readWav (out), renderInProcess (input, { 0.9f, 40.0f, 30.0f, 60.0f }, 512, 9600)));
    }

    // Ogg Vorbis is lossy: the expected render is of the input as sox decodes it (through 16-bit
    // integers), so the two agree to about one 16-bit step times the flanger's gain. The input is
    // quiet enough that the codec's overshoot never reaches full scale, where sox would clip it.
    {
        constexpr double rate = 44100.0;
        const auto wav = writeWav ("ogg-source.wav", noise (2, 44100, 11, 0.25f), rate);
        const auto ogg = dir.getChildFile ("in.ogg"), decodedWav = dir.getChildFile ("ogg-decoded.wav"), out = dir.getChildFile ("from-ogg.wav");
        const auto encode = runProgram ({ sox, wav.getFullPathName(), ogg.getFullPathName() });
        ASSERT_EQ (encode.exitCode, 0) << encode.output;
        const auto decode = runProgram ({ sox, ogg.getFullPathName(), "-e", "floating-point", "-b", "32", decodedWav.getFullPathName() });
        ASSERT_EQ (decode.exitCode, 0) << decode.output;

        const auto run = runTool ({ "--rate", "2", "--depth", "70", "--feedback", "-50", "--mix", "100", "--tail", "0",
                                    ogg.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto result = floatwav::decode (out);
        EXPECT_EQ (result.sampleRate, rate) << "the output keeps the input's rate";
        const auto expected = renderInProcess (readWav (decodedWav), { 2.0f, 70.0f, -50.0f, 100.0f }, 512, 0, rate);
        ASSERT_EQ (result.audio.getNumSamples(), expected.getNumSamples());
        EXPECT_LT (largestDifference (result.audio, expected), 2.0e-4f);
    }
}

TEST_F (RenderTest, SavedStateRendersTheSame)
{
    const auto in = writeWav ("in.wav", noise (2, 48000, 3));
    const auto state = dir.getChildFile ("glazewheel.state");
    const auto first = dir.getChildFile ("first.wav"), second = dir.getChildFile ("second.wav");

    auto run = runTool ({ "--depth", "30", "--feedback", "80", "--save-state", state.getFullPathName(),
                          in.getFullPathName(), first.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_TRUE (state.existsAsFile());

    // The state is the component state a DAW stores: it ends with JUCE's private section.
    juce::MemoryBlock bytes;
    state.loadFileAsData (bytes);
    ASSERT_GT (bytes.getSize(), 15u);
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()) + bytes.getSize() - 15, 15), "JUCEPrivateData");

    run = runTool ({ "--state", state.getFullPathName(), in.getFullPathName(), second.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (sameBits (readWav (first), readWav (second)));
}

TEST_F (RenderTest, BypassPassesTheInputAndTheTailDefaultsToOneSecond)
{
    const auto input = noise (2, 30000, 4);
    const auto in = writeWav ("in.wav", input);
    const auto out = dir.getChildFile ("out.wav");

    const auto run = runTool ({ "--bypass", in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto result = readWav (out);
    ASSERT_EQ (result.getNumSamples(), 30000 + 48000) << "the plug-in's one-second tail";

    juce::AudioBuffer<float> expected (2, 78000);
    expected.clear();

    for (int ch = 0; ch < 2; ++ch)
        expected.copyFrom (ch, 0, input, ch, 0, 30000);

    EXPECT_TRUE (sameBits (result, expected));
}

TEST_F (RenderTest, HelpComesBeforeParameterIds)
{
    for (const auto& args : { juce::StringArray { "--help" }, juce::StringArray { "-h" }, juce::StringArray { "--rate", "1", "--help" } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.startsWith ("usage: glazewheel-render")) << run.output;
        EXPECT_TRUE (run.output.contains ("--help"));
        EXPECT_TRUE (run.output.contains ("--list"));
    }

    EXPECT_TRUE (leftovers ({}).isEmpty());
}

TEST_F (RenderTest, ErrorsAreOneLineAndLeaveNoOutput)
{
    const auto in = writeWav ("in.wav", noise (2, 4800, 5));
    const auto garbage = dir.getChildFile ("garbage.wav");
    garbage.replaceWithText ("this is not audio");
    const auto surround = writeWav ("surround.wav", noise (3, 4800, 6));
    const auto out = dir.getChildFile ("out.wav");
    const auto outPath = out.getFullPathName();
    const auto state = dir.getChildFile ("saved.state").getFullPathName();
    const auto folder = dir.getChildFile ("folder");
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* message;
    };

    const Case cases[] {
        { "a missing input", { dir.getChildFile ("absent.wav").getFullPathName(), outPath }, "no input file" },
        { "an unreadable input", { garbage.getFullPathName(), outPath }, "cannot read" },
        { "three channels", { surround.getFullPathName(), outPath }, "only mono and stereo" },
        { "an unknown option", { "--wobble", "3", in.getFullPathName(), outPath }, "unknown option --wobble (see --help); the plug-in's parameters are --rate, --depth, --feedback, --mix" },
        { "an unknown option last", { in.getFullPathName(), outPath, "--bypas" }, "unknown option --bypas" },
        { "an unknown option first, taking the input as its value", { "--bypas", in.getFullPathName(), outPath }, "unknown option --bypas" },
        { "a parameter taking the input as its value", { "--rate", in.getFullPathName(), outPath }, "--rate needs a number, not" },
        { "a parameter without a value", { in.getFullPathName(), outPath, "--rate" }, "--rate needs a value" },
        { "a value out of range", { "--rate", "7", in.getFullPathName(), outPath }, "0.05 to 5.00" },
        { "a value that is text", { "--mix", "lots", in.getFullPathName(), outPath }, "needs a number" },
        { "a tail that overflows the sample count", { "--tail", "1e300", in.getFullPathName(), outPath }, "--tail takes a number of seconds from 0 to 3600" },
        { "a tail longer than any disk", { "--tail", "1e13", in.getFullPathName(), outPath }, "--tail takes a number of seconds from 0 to 3600" },
        { "a negative tail", { "--tail", "-1", in.getFullPathName(), outPath }, "--tail takes a number of seconds from 0 to 3600" },
        { "an unknown factory preset", { "--preset", "Nope", in.getFullPathName(), outPath }, "no factory preset \"Nope\"; the factory presets are Glacier Jet, " },
        { "a bundle that is absent", { "--plugin", dir.getChildFile ("None.vst3").getFullPathName(), in.getFullPathName(), outPath }, "no plug-in" },
        { "a bundle that is not one", { "--plugin", garbage.getFullPathName(), in.getFullPathName(), outPath }, "not a loadable VST3 bundle" },
        { "output over the input", { in.getFullPathName(), in.getFullPathName() }, "overwrite the input" },
        { "a state saved for a render that fails", { "--mix", "30", "--save-state", state, in.getFullPathName(), dir.getChildFile ("absent/out.wav").getFullPathName() }, "absent/out.wav failed" },
        { "a state file that is a folder", { "--save-state", folder.getFullPathName(), in.getFullPathName(), outPath }, "it is a folder" },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_NE (run.exitCode, 0) << c.what;
        EXPECT_TRUE (run.output.contains (c.message)) << c.what << ": " << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << c.what << ": one line";
        EXPECT_EQ (leftovers ({ "in.wav", "garbage.wav", "surround.wav", "folder" }), juce::StringArray()) << c.what;
    }

    // With every option known, a missing file is reported as such, with the usage.
    const auto oneFile = runTool ({ "--rate", "1", in.getFullPathName() });
    EXPECT_NE (oneFile.exitCode, 0);
    EXPECT_TRUE (oneFile.output.startsWith ("glazewheel-render: expected an input and an output file\nusage:")) << oneFile.output;

    EXPECT_EQ (readWav (in).getNumSamples(), 4800) << "the input is untouched";
}

/*  A factory preset renders what its four values given one by one render, to the bit, and a value
    given beside it keeps its own value; --list-presets names each with the options it stands for. */
TEST_F (RenderTest, FactoryPresetsRenderAsTheirValues)
{
    const auto in = writeWav ("in.wav", noise (2, 24000, 14));
    const auto render = [&] (juce::StringArray args, const juce::String& name)
    {
        const auto out = dir.getChildFile (name + ".wav");
        args.addArray ({ "--tail", "0.2", in.getFullPathName(), out.getFullPathName() });
        const auto run = runTool (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return readWav (out);
    };
    const auto valuesOf = [] (const glazewheel::FactoryPreset& preset)
    {
        juce::StringArray args;

        for (size_t i = 0; i < glazewheel::numParameters; ++i)
            args.addArray ({ "--" + juce::String (glazewheel::parameterTable[i].id), juce::String (preset.values[i], 2) });

        return args;
    };

    for (const auto* name : { "Glacier Jet", "Tin Comb", "Lantern Vibrato" })
    {
        SCOPED_TRACE (name);
        const auto& preset = *glazewheel::findFactoryPreset (name);
        EXPECT_TRUE (sameBits (render ({ "--preset", name }, "by-name"), render (valuesOf (preset), "by-values")));
    }

    const auto& kelp = *glazewheel::findFactoryPreset ("Kelp Drift");
    auto mixed = valuesOf (kelp);
    mixed.addArray ({ "--mix", "80" });
    const auto expected = render (mixed, "explicit");
    EXPECT_TRUE (sameBits (render ({ "--preset", kelp.name, "--mix", "80" }, "after"), expected));
    EXPECT_TRUE (sameBits (render ({ "--mix", "80", "--preset", kelp.name }, "before"), expected));

    const auto listing = runTool ({ "--list-presets" });
    ASSERT_EQ (listing.exitCode, 0) << listing.output;
    auto lines = juce::StringArray::fromLines (listing.output.trimEnd());
    ASSERT_EQ ((size_t) lines.size(), 2 * glazewheel::factoryPresets.size()) << listing.output;

    for (size_t p = 0; p < glazewheel::factoryPresets.size(); ++p)
    {
        const auto& preset = glazewheel::factoryPresets[p];
        const auto line = lines[(int) (2 * p)];
        EXPECT_TRUE (line.startsWith (juce::String (preset.name) + ": ")) << line;
        auto options = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (":", false, false), " ", {});
        options.removeEmptyStrings();
        ASSERT_EQ ((size_t) options.size(), 2 * glazewheel::numParameters) << line;

        for (size_t i = 0; i < glazewheel::numParameters; ++i)
        {
            EXPECT_EQ (options[(int) (2 * i)], "--" + juce::String (glazewheel::parameterTable[i].id)) << line;
            EXPECT_EQ (options[(int) (2 * i + 1)].getDoubleValue(), preset.values[i]) << line;
        }

        EXPECT_EQ (lines[(int) (2 * p + 1)], "    " + juce::String (preset.description));
    }
}

/*  No file the tool writes may be another file of the same run, under any name: a hard link, a
    symbolic link (to a file, to a folder, or to a file not made yet), "./x" for "x"; nor may the
    partial file it writes first be a file it reads. Each such
    command line is refused before anything is read or written: the input stays as it was and no
    file (output, state or partial file) appears. */
TEST_F (RenderTest, RefusesToWriteOneFileTwiceOrOverAnInput)
{
    const auto bytesOf = [] (const juce::File& file)
    {
        juce::MemoryBlock bytes; // loadFileAsData appends
        return file.loadFileAsData (bytes) ? bytes : juce::MemoryBlock();
    };

    const auto in = writeWav ("in.wav", noise (2, 4800, 13));
    const auto original = bytesOf (in);
    ASSERT_GT (original.getSize(), 0u);

    const auto state = dir.getChildFile ("a.state");
    ASSERT_TRUE (state.replaceWithText ("a state"));
    const auto real = dir.getChildFile ("real");
    ASSERT_TRUE (real.createDirectory());

    ASSERT_EQ (link (in.getFullPathName().toRawUTF8(), dir.getChildFile ("hard.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("in.wav", dir.getChildFile ("soft.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("real", dir.getChildFile ("via").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("future.wav", dir.getChildFile ("later.wav").getFullPathName().toRawUTF8()), 0);

    // Files named as the tool's partial files are named: a state, and an input read through a link.
    ASSERT_TRUE (dir.getChildFile (".out.wav.partial").replaceWithText ("a state"));
    ASSERT_TRUE (in.copyFileTo (dir.getChildFile (".x.wav.partial")));
    ASSERT_EQ (symlink (".x.wav.partial", dir.getChildFile ("linked.wav").getFullPathName().toRawUTF8()), 0);

    const juce::StringArray fixtures { "in.wav", "a.state", "real", "hard.wav", "soft.wav", "via", "later.wav",
                                       ".out.wav.partial", ".x.wav.partial", "linked.wav" };

    struct Case
    {
        juce::StringArray args; // run in the scratch folder
        const char* message;
    };

    const auto overInput = "the output would overwrite the input";
    const auto stateOverInput = "the saved state would overwrite the input";
    const auto stateOverOutput = "the saved state would overwrite the output";

    const Case cases[] {
        { { "in.wav", "./in.wav" }, overInput },
        { { "in.wav", "hard.wav" }, overInput },
        { { "in.wav", "soft.wav" }, overInput },
        { { "soft.wav", "in.wav" }, overInput },
        { { "--save-state", "in.wav", "in.wav", "out.wav" }, stateOverInput },
        { { "--save-state", "hard.wav", "in.wav", "out.wav" }, stateOverInput },
        { { "--save-state", "soft.wav", "in.wav", "out.wav" }, stateOverInput },
        { { "--save-state", "out.wav", "in.wav", "out.wav" }, stateOverOutput },
        { { "--save-state", "./out.wav", "in.wav", "out.wav" }, stateOverOutput },
        { { "--save-state", "via/out.wav", "in.wav", "real/out.wav" }, stateOverOutput },
        { { "--save-state", "later.wav", "in.wav", "future.wav" }, stateOverOutput },
        { { "--state", "a.state", "in.wav", "a.state" }, "the output would overwrite the state file" },
        { { "--state", "a.state", "--save-state", "./a.state", "in.wav", "out.wav" }, "the saved state would overwrite the state file" },
        { { "--state", ".out.wav.partial", "in.wav", "out.wav" }, "the output's partial file would overwrite the state file" },
        { { "linked.wav", "x.wav" }, "the output's partial file would overwrite the input" },
        { { "--save-state", "x.wav", "linked.wav", "out.wav" }, "the saved state's partial file would overwrite the input" },
    };

    for (const auto& c : cases)
    {
        const auto what = c.args.joinIntoString (" ");
        const auto run = runTool (c.args, {}, dir);
        EXPECT_NE (run.exitCode, 0) << what;
        EXPECT_EQ (run.output, "glazewheel-render: " + juce::String (c.message) + "\n") << what;
        EXPECT_EQ (leftovers (fixtures), juce::StringArray()) << what;

        EXPECT_TRUE (bytesOf (in) == original) << what << ": the input is untouched";
        EXPECT_TRUE (bytesOf (dir.getChildFile (".x.wav.partial")) == original) << what;
        EXPECT_EQ (state.loadFileAsString(), "a state") << what;
        EXPECT_EQ (dir.getChildFile (".out.wav.partial").loadFileAsString(), "a state") << what;
        EXPECT_TRUE (dir.getChildFile ("soft.wav").isSymbolicLink() && dir.getChildFile ("later.wav").isSymbolicLink()) << what;
    }

    // Different files are not mistaken for one: a state beside the output, through the folder link.
    const auto run = runTool ({ "--save-state", "via/out.state", "in.wav", "real/out.wav" }, {}, dir);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (real.getChildFile ("out.wav").existsAsFile() && real.getChildFile ("out.state").existsAsFile());
}

/*  A disk that refuses bytes at some point of a file: at the start, in the middle, in the last
    samples, or only at the pad byte that the WAV writer adds when it closes the file (a 24-bit mono
    output of an odd number of frames has an odd data size). Every one must fail and leave no file. */
TEST_F (RenderTest, RefusedWritesFailAndLeaveNoFile)
{
    const auto in = writeWav ("in.wav", noise (1, 4801, 12));
    const auto out = dir.getChildFile ("out.wav");
    const juce::StringArray render { "--bits", "24", "--tail", "0", in.getFullPathName(), out.getFullPathName() };

    const auto whole = runTool (render);
    ASSERT_EQ (whole.exitCode, 0) << whole.output;
    ASSERT_EQ (floatwav::decode (out).audio.getNumSamples(), 4801);
    const auto size = (rlim_t) out.getSize();

    // A copy without its last sample (and pad byte) does not decode, so a length checked here is
    // the length written.
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (out.loadFileAsData (bytes));
        const auto shortCopy = dir.getChildFile ("short.wav");
        ASSERT_TRUE (shortCopy.replaceWithData (bytes.getData(), bytes.getSize() - 4));
        EXPECT_EQ (floatwav::decode (shortCopy).audio.getNumSamples(), 0);
        ASSERT_TRUE (shortCopy.deleteFile());
    }

    ASSERT_TRUE (out.deleteFile());

    struct Case
    {
        const char* what;
        rlim_t limit;
    };

    const Case cases[] {
        { "no byte at all", 0 },
        { "the header", 30 },
        { "the middle", size / 2 },
        { "the last sample's bytes", size - 2 },
        { "the closing pad byte", size - 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = runTool (render, c.limit);
        EXPECT_NE (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("writing " + out.getFullPathName() + " failed: File too large")) << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << "one line: " << run.output;
        EXPECT_EQ (leftovers ({ "in.wav" }), juce::StringArray());
    }

    // An earlier output stays as it was.
    ASSERT_TRUE (out.replaceWithText ("an earlier render"));
    EXPECT_NE (runTool (render, size - 1).exitCode, 0);
    EXPECT_EQ (out.loadFileAsString(), "an earlier render");
    out.deleteFile();

    // The saved state and the demo inputs are written with the same care.
    const auto state = dir.getChildFile ("mine.state");
    auto run = runTool ({ "--save-state", state.getFullPathName(), in.getFullPathName(), out.getFullPathName() }, 100);
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("writing " + state.getFullPathName() + " failed")) << run.output;
    EXPECT_EQ (leftovers ({ "in.wav" }), juce::StringArray());

    const auto demo = dir.getChildFile ("demo");
    run = runTool ({ "--make-demo", demo.getFullPathName() }, 500000);
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("groove.wav failed")) << run.output;
    EXPECT_EQ (leftovers ({ "in.wav" }), juce::StringArray ("demo"));
}

} // namespace
