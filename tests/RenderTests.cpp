// glazewheel-render, end to end: the command-line tool hosts the built bundle, and what it writes
// must equal what the plug-in computes in-process for the same input, settings and blocks. A
// failure anywhere, a refused write included, must end in a non-zero exit and no file.

#include "support/PluginHarness.h"

#include "presets/FactoryPresets.h"
#include "support/ChildProcess.h"
#include "support/FloatWav.h"
#include "support/StateBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

std::vector<std::string> toStrings (const juce::StringArray& strings)
{
    std::vector<std::string> result;

    for (const auto& s : strings)
        result.push_back (s.toStdString());

    return result;
}

/** Runs a program (an absolute path) with its standard output and error captured together
    (support/ChildProcess.h), with a file size limit if given, and in a working directory if given. */
Run runProgram (const juce::StringArray& command, std::optional<rlim_t> fileSizeLimit = {}, const juce::File& workingDirectory = {})
{
    support::ChildOptions options;
    options.fileSizeLimit = fileSizeLimit;

    if (workingDirectory != juce::File())
        options.workingDirectory = workingDirectory.getFullPathName().toStdString();

    const auto finished = support::runProgram (toStrings (command), options);
    return { finished.exitCode, juce::String::fromUTF8 (finished.output.c_str()) };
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

    /** Partial files that a run left anywhere in the scratch directory (the tool names them
        ".NAME.partial-" and six letters). */
    juce::StringArray partialFiles() const
    {
        juce::StringArray names;

        for (const auto& f : dir.findChildFiles (juce::File::findFiles, true))
            if (f.getFileName().contains (".partial-"))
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
        { "a state saved for a render that fails", { "--mix", "30", "--save-state", state, in.getFullPathName(), dir.getChildFile ("absent/out.wav").getFullPathName() }, "absent/out.wav: No such file or directory" },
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
    symbolic link (to a file, to a folder, or to a file not made yet), "./x" for "x". Each such
    command line is refused before anything is read or written: the input stays as it was and no
    file (output, state or partial file) appears. The partial files that the tool writes first
    are made new for the run, so a file with the name of one (".out.wav.partial", which the tool
    once wrote to) is another file, left as it is. */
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

    // Files named as the tool's partial files once were: someone's, and an input read through a link.
    ASSERT_TRUE (dir.getChildFile (".out.wav.partial").replaceWithText ("someone's"));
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
        EXPECT_EQ (dir.getChildFile (".out.wav.partial").loadFileAsString(), "someone's") << what;
        EXPECT_TRUE (dir.getChildFile ("soft.wav").isSymbolicLink() && dir.getChildFile ("later.wav").isSymbolicLink()) << what;
    }

    // Different files are not mistaken for one: a state beside the output, through the folder link;
    // and outputs beside files with the names of partial files, the input read through a link to one.
    for (const auto& args : { juce::StringArray { "--save-state", "via/out.state", "in.wav", "real/out.wav" },
                              juce::StringArray { "--save-state", "x.state", "linked.wav", "out.wav" },
                              juce::StringArray { "linked.wav", "x.wav" } })
    {
        const auto run = runTool (args, {}, dir);
        EXPECT_EQ (run.exitCode, 0) << args.joinIntoString (" ") << ": " << run.output;
    }

    EXPECT_TRUE (real.getChildFile ("out.wav").existsAsFile() && real.getChildFile ("out.state").existsAsFile());
    EXPECT_TRUE (dir.getChildFile ("out.wav").existsAsFile() && dir.getChildFile ("x.state").existsAsFile() && dir.getChildFile ("x.wav").existsAsFile());
    EXPECT_EQ (dir.getChildFile (".out.wav.partial").loadFileAsString(), "someone's");
    EXPECT_TRUE (bytesOf (dir.getChildFile (".x.wav.partial")) == original);
    EXPECT_EQ (partialFiles(), juce::StringArray());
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

//==============================================================================
/** Bytes of a WAV or AIFF file, made here by hand, whose header may claim more than it holds. */
support::Bytes pcmWav (int rate, int channels, int bits, int framesHeld, std::uint32_t declaredDataBytes)
{
    support::Bytes data;

    for (int k = 0; k < framesHeld; ++k)
        for (int ch = 0; ch < channels; ++ch)
            support::appendLittleEndian (data, (std::uint64_t) (bits == 8 ? 128 + (k * 7 + ch) % 100 : (k * 311 + ch * 97) % 20000), (size_t) bits / 8);

    const auto bytesPerFrame = (std::uint64_t) (channels * bits / 8);
    support::Bytes file;
    const auto text = [&file] (const char* id)
    { file.insert (file.end(), id, id + 4); };
    text ("RIFF");
    support::appendLittleEndian (file, std::min<std::uint64_t> (0xffffffffu, 36 + (std::uint64_t) declaredDataBytes), 4);
    text ("WAVE");
    text ("fmt ");
    support::appendLittleEndian (file, 16, 4);
    support::appendLittleEndian (file, 1, 2);
    support::appendLittleEndian (file, (std::uint64_t) channels, 2);
    support::appendLittleEndian (file, (std::uint64_t) rate, 4);
    support::appendLittleEndian (file, (std::uint64_t) rate * bytesPerFrame, 4);
    support::appendLittleEndian (file, bytesPerFrame, 2);
    support::appendLittleEndian (file, (std::uint64_t) bits, 2);
    text ("data");
    support::appendLittleEndian (file, declaredDataBytes, 4);
    file.insert (file.end(), data.begin(), data.end());
    return file;
}

/** An RF64 file of 8-bit mono frames whose ds64 chunk declares the given number of frames (its
    data's size in bytes, one a frame). */
support::Bytes rf64Wav (int framesHeld, std::uint64_t declaredFrames)
{
    support::Bytes file;
    const auto text = [&file] (const char* id)
    { file.insert (file.end(), id, id + 4); };
    text ("RF64");
    support::appendLittleEndian (file, 0xffffffffu, 4);
    text ("WAVE");
    text ("ds64");
    support::appendLittleEndian (file, 28, 4);
    support::appendLittleEndian (file, declaredFrames, 8); // the RIFF size
    support::appendLittleEndian (file, declaredFrames, 8); // the data size
    support::appendLittleEndian (file, declaredFrames, 8); // the frame count
    support::appendLittleEndian (file, 0, 4);
    text ("fmt ");
    support::appendLittleEndian (file, 16, 4);
    support::appendLittleEndian (file, 1, 2);
    support::appendLittleEndian (file, 1, 2);
    support::appendLittleEndian (file, 48000, 4);
    support::appendLittleEndian (file, 48000, 4);
    support::appendLittleEndian (file, 1, 2);
    support::appendLittleEndian (file, 8, 2);
    text ("data");
    support::appendLittleEndian (file, 0xffffffffu, 4);

    for (int k = 0; k < framesHeld; ++k)
        file.push_back ((std::uint8_t) (128 + k % 50));

    return file;
}

/** An AIFF file of 16-bit mono frames at 48 kHz whose COMM and SSND chunks declare the given
    number of frames. */
support::Bytes aiff (int framesHeld, std::uint32_t declaredFrames)
{
    const auto bigEndian = [] (support::Bytes& bytes, std::uint64_t value, int numBytes)
    {
        for (int i = numBytes - 1; i >= 0; --i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    };

    support::Bytes file;
    const auto text = [&file] (const char* id)
    { file.insert (file.end(), id, id + 4); };
    text ("FORM");
    bigEndian (file, 4 + 26 + 16 + 2 * (std::uint64_t) declaredFrames, 4);
    text ("AIFF");
    text ("COMM");
    bigEndian (file, 18, 4);
    bigEndian (file, 1, 2);
    bigEndian (file, declaredFrames, 4);
    bigEndian (file, 16, 2);
    file.insert (file.end(), { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }); // 48000 as an 80-bit float
    text ("SSND");
    bigEndian (file, 8 + 2 * (std::uint64_t) declaredFrames, 4);
    bigEndian (file, 0, 4); // offset
    bigEndian (file, 0, 4); // block size

    for (int k = 0; k < framesHeld; ++k)
        bigEndian (file, (std::uint64_t) ((k * 173) % 20000), 2);

    return file;
}

/*  An input's header is not believed beyond what the file holds: a WAV data chunk, an RF64 frame
    count or an AIFF's frame count that claims more renders what is there, with one warning that
    gives both counts (exit 0, as other tools do with a recording cut short); a sample rate outside
    1 Hz to 768 kHz is refused before anything is written. Run under a file size limit, so that a
    renderer that believed a claim could not fill the disk. */
TEST_F (RenderTest, InputsAreTakenForWhatTheyHold)
{
    const auto writeBytes = [this] (const juce::String& name, const support::Bytes& bytes)
    {
        const auto file = dir.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file;
    };

    struct Case
    {
        const char* what;
        support::Bytes bytes;
        int frames;          // that the output must hold
        const char* warning; // the one line on standard error, or none
        const char* name = "in.wav";
    };

    const Case cases[] {
        { "a 244-byte WAV whose data chunk claims 0xFFFFFFFF bytes", pcmWav (48000, 1, 16, 100, 0xffffffffu), 100,
          "declares 2147483647 sample frames but holds 100; rendering the 100 it holds" },
        { "an RF64 file claiming 2^63 - 1 frames", rf64Wav (100, 0x7fffffffffffffffu), 100,
          "declares 9223372036854775807 sample frames but holds 100; rendering the 100 it holds" },
        { "one second claiming ten", pcmWav (48000, 2, 16, 48000, 48000 * 4 * 10), 48000,
          "declares 480000 sample frames but holds 48000; rendering the 48000 it holds" },
        { "an AIFF claiming ten times its frames", aiff (4800, 48000), 4800,
          "declares 48000 sample frames but holds 4800; rendering the 4800 it holds", "in.aiff" },
        { "a WAV that holds what it claims", pcmWav (48000, 2, 16, 4800, 4800 * 4), 4800, nullptr },
        { "a rate of 1 Hz", pcmWav (1, 1, 16, 100, 200), 100, nullptr },
        { "a rate of 768 kHz", pcmWav (768000, 2, 24, 1000, 6000), 1000, nullptr },
    };

    constexpr rlim_t sixtyFourMegabytes = 64 << 20;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto in = writeBytes (c.name, c.bytes), out = dir.getChildFile ("out.wav");
        const auto run = runTool ({ "--tail", "0", in.getFullPathName(), out.getFullPathName() }, sixtyFourMegabytes);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        if (c.warning != nullptr)
            EXPECT_EQ (run.output, "glazewheel-render: warning: " + in.getFullPathName() + " " + c.warning + "\n");
        else
            EXPECT_EQ (run.output, "");

        EXPECT_EQ (floatwav::decode (out).audio.getNumSamples(), c.frames);
        EXPECT_EQ (partialFiles(), juce::StringArray());
        ASSERT_TRUE (out.deleteFile() && in.deleteFile());
    }

    // What is rendered of a file claiming more is what it holds, sample for sample.
    const auto honest = writeBytes ("honest.wav", pcmWav (48000, 2, 16, 48000, 48000 * 4));
    const auto claiming = writeBytes ("claiming.wav", pcmWav (48000, 2, 16, 48000, 48000 * 4 * 10));
    const auto fromHonest = dir.getChildFile ("from-honest.wav"), fromClaiming = dir.getChildFile ("from-claiming.wav");
    ASSERT_EQ (runTool ({ "--depth", "60", honest.getFullPathName(), fromHonest.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (runTool ({ "--depth", "60", claiming.getFullPathName(), fromClaiming.getFullPathName() }, sixtyFourMegabytes).exitCode, 0);
    EXPECT_TRUE (sameBits (readWav (fromClaiming), readWav (fromHonest)));
    EXPECT_EQ (readWav (fromHonest).getNumSamples(), 48000 + 48000) << "the second and the plug-in's one-second tail";

    // Rates outside 1 Hz to 768 kHz are refused, in one line, before anything is written.
    for (const auto rate : { 768001, 2147483647 })
    {
        SCOPED_TRACE (rate);
        const auto in = writeBytes ("rate.wav", pcmWav (rate, 1, 16, 100, 200)), out = dir.getChildFile ("out.wav");
        const auto run = runTool ({ in.getFullPathName(), out.getFullPathName() }, sixtyFourMegabytes);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output, "glazewheel-render: " + in.getFullPathName() + " gives a sample rate of " + juce::String (rate)
                                   + " Hz; only rates from 1 Hz to 768 kHz are rendered\n");
        EXPECT_FALSE (out.exists());
        EXPECT_EQ (partialFiles(), juce::StringArray());
    }
}

//==============================================================================
/*  An output, or a saved state, whose place holds something other than a file is refused in one
    line that names it, and left as it is: a FIFO, a socket, a folder, and a link to a device (the
    system's /dev/null, reached here only through a link) or to the FIFO. A link to a file is
    followed: the file it leads to is replaced, keeping its permissions, and the link stays; a link
    to where no file is yet makes that file. */
TEST_F (RenderTest, PlacesThatAreNotFilesAreRefusedAndLinksAreFollowed)
{
    const auto in = writeWav ("in.wav", noise (2, 4800, 21));
    const auto path = [this] (const char* name)
    { return dir.getChildFile (name).getFullPathName(); };

    ASSERT_EQ (mkfifo (path ("fifo").toRawUTF8(), 0644), 0);
    ASSERT_TRUE (dir.getChildFile ("folder").createDirectory());
    ASSERT_EQ (symlink ("/dev/null", path ("null.wav").toRawUTF8()), 0);
    ASSERT_EQ (symlink ("fifo", path ("to-fifo.wav").toRawUTF8()), 0);

    const auto socketFd = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto socketPath = path ("socket");
    ASSERT_LT ((size_t) socketPath.getNumBytesAsUTF8(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, socketPath.toRawUTF8());
    ASSERT_EQ (bind (socketFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);

    const auto kindOf = [] (const juce::String& name)
    {
        struct stat info
        {
        };

        return stat (name.toRawUTF8(), &info) != 0 ? -1 : (int) (info.st_mode & S_IFMT);
    };

    struct Case
    {
        const char* name;
        juce::String says;
        int kind; // what must still be there
    };

    const Case cases[] {
        { "fifo", path ("fifo") + ": it is a FIFO, not a file; left as it is", S_IFIFO },
        { "socket", path ("socket") + ": it is a socket, not a file; left as it is", S_IFSOCK },
        { "folder", path ("folder") + ": it is a folder, not a file; left as it is", S_IFDIR },
        { "null.wav", path ("null.wav") + " (a link to /dev/null): it is a device, not a file; left as it is", S_IFCHR },
        { "to-fifo.wav", path ("to-fifo.wav") + " (a link to " + path ("fifo") + "): it is a FIFO, not a file; left as it is", S_IFIFO },
    };

    for (const auto& c : cases)
    {
        for (const auto asState : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (asState ? " as the saved state" : " as the output"));
            const auto place = path (c.name);
            const auto args = asState ? juce::StringArray { "--save-state", place, in.getFullPathName(), path ("out.wav") }
                                      : juce::StringArray { in.getFullPathName(), place };
            const auto run = runTool (args);
            EXPECT_EQ (run.exitCode, 1);
            EXPECT_EQ (run.output, "glazewheel-render: cannot write " + c.says + "\n");
            EXPECT_EQ (kindOf (place), c.kind);
            EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
            EXPECT_EQ (partialFiles(), juce::StringArray());
        }
    }

    EXPECT_TRUE (dir.getChildFile ("folder").findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    close (socketFd);

    // A link to a file: the file it leads to takes the render, with its permissions; the link stays.
    const auto reference = dir.getChildFile ("reference.wav");
    ASSERT_EQ (runTool ({ in.getFullPathName(), reference.getFullPathName() }).exitCode, 0);
    const auto target = dir.getChildFile ("target.wav");
    ASSERT_TRUE (target.replaceWithText ("an earlier file"));
    ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (symlink ("target.wav", path ("link.wav").toRawUTF8()), 0);
    ASSERT_EQ (symlink ("made.wav", path ("dangling.wav").toRawUTF8()), 0);

    for (const auto* name : { "link.wav", "dangling.wav" })
    {
        const auto run = runTool ({ in.getFullPathName(), path (name) });
        EXPECT_EQ (run.exitCode, 0) << name << ": " << run.output;
        EXPECT_TRUE (dir.getChildFile (name).isSymbolicLink()) << name;
    }

    EXPECT_TRUE (sameBits (readWav (target), readWav (reference)));
    EXPECT_TRUE (sameBits (readWav (dir.getChildFile ("made.wav")), readWav (reference)));
    struct stat info
    {
    };
    ASSERT_EQ (stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "the replaced file keeps its permissions";
    EXPECT_EQ (partialFiles(), juce::StringArray());
}

//==============================================================================
/*  --state takes a state that the plug-in takes: the component state a DAW stores (--save-state
    writes one), or the component state of a VST3 preset of the plug-in. Anything else is refused
    in one line before anything is rendered: what is not a regular file (a device that never ends,
    a FIFO, a folder), a file larger than any state, a preset of another plug-in or without a
    component state, and what the plug-in would ignore: text, XML outside JUCE's binary framing,
    another root, damaged text. */
TEST_F (RenderTest, StateFilesAreTakenOnlyWhereThePluginTakesThem)
{
    const auto in = writeWav ("in.wav", noise (2, 9600, 22));
    const auto path = [this] (const char* name)
    { return dir.getChildFile (name).getFullPathName(); };
    const auto writeBytes = [this] (const char* name, const support::Bytes& bytes)
    {
        EXPECT_TRUE (dir.getChildFile (name).replaceWithData (bytes.data(), bytes.size()));
    };
    const auto bytesOf = [this] (const char* name)
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (dir.getChildFile (name).loadFileAsData (block));
        return support::Bytes ((const std::uint8_t*) block.getData(), (const std::uint8_t*) block.getData() + block.getSize());
    };

    // A state as the plug-in writes it, and the render it gives.
    const auto byValues = dir.getChildFile ("by-values.wav");
    ASSERT_EQ (runTool ({ "--rate", "1.7", "--depth", "35", "--feedback", "-60", "--mix", "80", "--save-state", path ("saved.state"),
                          in.getFullPathName(), byValues.getFullPathName() })
                   .exitCode,
               0);
    const auto saved = bytesOf ("saved.state");

    // A VST3 preset around it: 'VST3', version 1, the class ID, the chunk list's offset, the state,
    // and the list of one entry, the component state ('Comp', its offset and size).
    const auto presetOf = [&saved] (const char* classId)
    {
        support::Bytes preset { 'V', 'S', 'T', '3' };
        support::appendLittleEndian (preset, 1, 4);
        preset.insert (preset.end(), classId, classId + 32);
        support::appendLittleEndian (preset, 48 + saved.size(), 8);
        preset.insert (preset.end(), saved.begin(), saved.end());
        preset.insert (preset.end(), { 'L', 'i', 's', 't' });
        support::appendLittleEndian (preset, 1, 4);
        preset.insert (preset.end(), { 'C', 'o', 'm', 'p' });
        support::appendLittleEndian (preset, 48, 8);
        support::appendLittleEndian (preset, saved.size(), 8);
        return preset;
    };

    constexpr const char* glazewheelClass = "ABCDEF019182FAEB516C666E477A7768";
    writeBytes ("mine.vstpreset", presetOf (glazewheelClass));
    writeBytes ("other.vstpreset", presetOf ("ABCDEF019182FAEB516C666E477A7769"));
    auto noComponent = presetOf (glazewheelClass);
    std::copy_n ("Cont", 4, noComponent.end() - 20);
    writeBytes ("no-component.vstpreset", noComponent);
    writeBytes ("short.vstpreset", support::Bytes (noComponent.begin(), noComponent.begin() + 40));

    const auto document = [] (const std::string& root, const std::string& mix)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + "><PARAM id=\"depth\" value=\"12.0\"/><PARAM id=\"feedback\" value=\"-30.0\"/>"
               + "<PARAM id=\"mix\" value=\"" + mix + "\"/><PARAM id=\"rate\" value=\"1.0\"/></" + root + ">";
    };
    writeBytes ("foreign.state", support::withPrivateTree (support::xmlBlob (document ("SomethingElse", "40.0")), support::privateTree (false)));
    writeBytes ("damaged.state", support::withPrivateTree (support::xmlBlob (document ("RaverIrirera", "4\xff")), support::privateTree (false)));
    const auto plain = document ("RaverIrirera", "40.0");
    writeBytes ("plain.xml", support::Bytes (plain.begin(), plain.end()));
    ASSERT_TRUE (dir.getChildFile ("x.state").replaceWithText ("x\n"));
    ASSERT_EQ (mkfifo (path ("fifo.state").toRawUTF8(), 0644), 0);
    {
        const auto fd = open (path ("huge.state").toRawUTF8(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (ftruncate (fd, 100 << 20), 0); // sparse: no disk is taken
        close (fd);
    }

    struct Case
    {
        juce::String state;
        juce::String says;
    };

    const auto ignored = [&] (const char* name, const char* why)
    { return "the plug-in would ignore the state in " + path (name) + ": " + why; };

    const Case cases[] {
        { "/dev/zero", "cannot use the state file /dev/zero: it is not a regular file (a device, a FIFO or a socket)" },
        { path ("fifo.state"), "cannot use the state file " + path ("fifo.state") + ": it is not a regular file (a device, a FIFO or a socket)" },
        { dir.getFullPathName(), "cannot use the state file " + dir.getFullPathName() + ": it is a folder" },
        { path ("huge.state"), "cannot use the state file " + path ("huge.state") + ": it has 104857600 bytes, more than any state" },
        { path ("x.state"), ignored ("x.state", "it is not JUCE's binary XML") },
        { path ("plain.xml"), ignored ("plain.xml", "it is not JUCE's binary XML") },
        { path ("foreign.state"), ignored ("foreign.state", "its root is <SomethingElse>, not <RaverIrirera>") },
        { path ("damaged.state"), ignored ("damaged.state", "its text is damaged (not strict UTF-8 and well-formed XML)") },
        { path ("other.vstpreset"), "cannot use the VST3 preset " + path ("other.vstpreset") + ": it is for the plug-in with class ID "
                                                                                               "ABCDEF019182FAEB516C666E477A7769, not this one's ABCDEF019182FAEB516C666E477A7768" },
        { path ("no-component.vstpreset"), "cannot use the VST3 preset " + path ("no-component.vstpreset") + ": it holds no component state" },
        { path ("short.vstpreset"), "cannot use the VST3 preset " + path ("short.vstpreset") + ": it is cut short" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        const auto run = runTool ({ "--state", c.state, in.getFullPathName(), path ("out.wav") });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output, "glazewheel-render: " + c.says + "\n");
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }

    // The state and the preset around it render what the values gave.
    for (const auto* name : { "saved.state", "mine.vstpreset" })
    {
        SCOPED_TRACE (name);
        const auto out = dir.getChildFile (juce::String (name) + ".wav");
        const auto run = runTool ({ "--state", path (name), in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (sameBits (readWav (out), readWav (byValues)));
    }
}

//==============================================================================
/*  Interrupted (SIGINT, as Ctrl-C sends it, or SIGTERM), the tool removes its partial file, says so
    in one line and ends as the signal ends a program (exit status 130 or 143 in a shell); an
    earlier file of the output's name stays as it was. A render that takes more than two seconds
    shows its progress on standard error while that is a terminal (a line that updates: the share
    done and the time left), and not in a pipe or with --quiet. A render of one sample at a time
    with an hour's tail runs long enough to be caught at it. */
TEST_F (RenderTest, AnInterruptionLeavesTheEarlierOutputAndProgressShowsOnATerminalOnly)
{
    const auto in = writeWav ("in.wav", noise (2, 4800, 23));
    const auto out = dir.getChildFile ("out.wav");

    struct Case
    {
        int signal;
        bool onTerminal, quiet;
        bool showsProgress;
    };

    const Case cases[] {
        { SIGINT, true, false, true },
        { SIGTERM, false, false, false },
        { SIGINT, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "signal " << c.signal << (c.onTerminal ? ", on a terminal" : ", in a pipe") << (c.quiet ? ", --quiet" : ""));
        ASSERT_TRUE (out.replaceWithText ("an earlier render"));

        std::vector<std::string> command { GLAZEWHEEL_RENDER_TOOL, "--block", "1", "--tail", "3600" };

        if (c.quiet)
            command.push_back ("--quiet");

        command.insert (command.end(), { in.getFullPathName().toStdString(), out.getFullPathName().toStdString() });
        support::ChildOptions options;
        options.errorOnTerminal = c.onTerminal;
        support::ChildProcess tool (command, options);

        // Caught once it is writing, and past the half second after which a long render shows its progress.
        const auto started = std::chrono::steady_clock::now();
        const auto waited = [&started]
        { return std::chrono::steady_clock::now() - started; };

        // A busy machine may take longer to start: where progress is due, until it shows.
        const auto caught = [&]
        { return ! partialFiles().isEmpty() && waited() >= std::chrono::milliseconds (1200) && (! c.showsProgress || tool.hasWritten ("% done, ")); };

        while (! caught() && waited() < std::chrono::seconds (20))
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

        ASSERT_FALSE (partialFiles().isEmpty()) << "the render never started writing";
        tool.signal (c.signal);
        const auto finished = tool.wait();

        EXPECT_EQ (finished.exitCode, 128 + c.signal) << finished.output;
        EXPECT_NE (finished.output.find ("glazewheel-render: interrupted; not written: " + out.getFullPathName().toStdString()), std::string::npos) << finished.output;
        EXPECT_EQ (finished.output.find ("% done, ") != std::string::npos, c.showsProgress) << finished.output;
        EXPECT_EQ (out.loadFileAsString(), "an earlier render");
        EXPECT_EQ (partialFiles(), juce::StringArray());
    }
}

/*  Progress drawn on a terminal leaves the output as it is without: the same bytes. The render is
    made to take about three seconds on this machine, long enough to show its progress: a short
    one, timed first, gives the speed; where that was slower than what follows, the render is made
    again, longer. */
TEST_F (RenderTest, ProgressOnATerminalLeavesTheOutputAsItIs)
{
    const auto in = writeWav ("in.wav", noise (2, 4800, 24));
    const auto onTerminal = dir.getChildFile ("terminal.wav"), inPipe = dir.getChildFile ("pipe.wav");
    const auto command = [&] (const juce::File& out, int tailSeconds)
    {
        return std::vector<std::string> { GLAZEWHEEL_RENDER_TOOL, "--block", "1", "--tail", std::to_string (tailSeconds),
                                          in.getFullPathName().toStdString(), out.getFullPathName().toStdString() };
    };

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ (support::runProgram (command (inPipe, 5)).exitCode, 0);
    const auto fiveSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    // The speed measured first can be the slower one on a busy machine: a render too quick to show
    // its progress is made again, twice as long, a few times at most.
    support::ChildOptions terminal;
    terminal.errorOnTerminal = true;
    auto tail = (int) std::clamp (std::ceil (5.0 * 3.0 / std::max (fiveSeconds, 0.01)), 10.0, 3600.0);
    auto shown = support::runProgram (command (onTerminal, tail), terminal);

    for (int attempt = 1; attempt < 4 && shown.output.find ("% done, ") == std::string::npos; ++attempt)
    {
        tail = std::min (tail * 2, 3600);
        shown = support::runProgram (command (onTerminal, tail), terminal);
    }

    ASSERT_EQ (shown.exitCode, 0) << shown.output;

    EXPECT_NE (shown.output.find ("% done, "), std::string::npos) << "a render of more than two seconds shows its progress: " << shown.output;

    const auto quiet = support::runProgram (command (inPipe, tail));
    ASSERT_EQ (quiet.exitCode, 0) << quiet.output;
    EXPECT_EQ (quiet.output, "");

    juce::MemoryBlock a, b;
    ASSERT_TRUE (onTerminal.loadFileAsData (a) && inPipe.loadFileAsData (b));
    EXPECT_TRUE (a == b);
}

} // namespace
