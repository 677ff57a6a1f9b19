// glazewheel-render, end to end: the command-line tool hosts the built bundle, and what it writes
// must equal what the plug-in computes in-process for the same input, settings and blocks.

#include "support/PluginHarness.h"

#include "support/FloatWav.h"

#include <gtest/gtest.h>


using namespace harness;

namespace
{

constexpr double sampleRate = 48000.0;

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
    static juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed)
    {
        return harness::noise (channels, samples, seed, 0.8f);
    }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio)
    {
        const auto file = dir.getChildFile (name);
        EXPECT_TRUE (floatwav::write (file, audio, sampleRate));
        return file;
    }

    static juce::AudioBuffer<float> readWav (const juce::File& file)    { return floatwav::read (file); }

    struct Run { int exitCode; juce::String output; };

    static Run runTool (const juce::StringArray& args)
    {
        juce::StringArray command { GLAZEWHEEL_RENDER_TOOL };
        command.addArray (args);

        juce::ChildProcess process;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return { -1, "could not start the tool" };

        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return { (int) process.getExitCode(), output };
    }

    /** The plug-in in-process, driven the way the tool drives it. */
    static juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, std::array<float, 4> values,
                                                     int block, int tailSamples)
    {
        auto plugin = createPlugin();
        const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { set };
        layout.outputBuses = { set };
        plugin->setBusesLayout (layout);
        setAll (*plugin, values);
        plugin->prepareToPlay (sampleRate, block);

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

TEST_F (RenderTest, ErrorsAreOneLineAndLeaveNoOutput)
{
    const auto in = writeWav ("in.wav", noise (2, 4800, 5));
    const auto garbage = dir.getChildFile ("garbage.wav");
    garbage.replaceWithText ("this is not audio");
    const auto surround = writeWav ("surround.wav", noise (3, 4800, 6));
    const auto out = dir.getChildFile ("out.wav");
    const auto outPath = out.getFullPathName();

    struct Case { const char* what; juce::StringArray args; const char* message; };

    const Case cases[]
    {
        { "a missing input",       { dir.getChildFile ("absent.wav").getFullPathName(), outPath }, "no input file" },
        { "an unreadable input",   { garbage.getFullPathName(), outPath },                         "cannot read" },
        { "three channels",        { surround.getFullPathName(), outPath },                        "only mono and stereo" },
        { "an unknown parameter",  { "--wobble", "3", in.getFullPathName(), outPath },             "unknown parameter --wobble" },
        { "a value out of range",  { "--rate", "7", in.getFullPathName(), outPath },               "0.05 to 5.00" },
        { "a value that is text",  { "--mix", "lots", in.getFullPathName(), outPath },             "needs a number" },
        { "a bundle that is absent", { "--plugin", dir.getChildFile ("None.vst3").getFullPathName(), in.getFullPathName(), outPath }, "no plug-in" },
        { "a bundle that is not one", { "--plugin", garbage.getFullPathName(), in.getFullPathName(), outPath }, "not a loadable VST3 bundle" },
        { "output over the input", { in.getFullPathName(), in.getFullPathName() },                 "overwrite the input" },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_NE (run.exitCode, 0) << c.what;
        EXPECT_TRUE (run.output.contains (c.message)) << c.what << ": " << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << c.what << ": one line";
        EXPECT_FALSE (out.exists()) << c.what;
        EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*.partial").size(), 0) << c.what;
    }

    EXPECT_EQ (readWav (in).getNumSamples(), 4800) << "the input is untouched";
}

} // namespace
