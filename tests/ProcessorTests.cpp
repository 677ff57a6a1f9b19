// The processor's host contract and its parameters, through the plain AudioProcessor interface.

#include "support/PluginHarness.h"

#include <gtest/gtest.h>

using namespace harness;

namespace
{

// Checks the processor through JUCE's host-facing calls: parameter metadata, the mapping between
// normalised, plain and text values, resistance to non-finite input, the fixed answers to host
// queries, and bus layouts. GoogleTest builds a new fixture for each test, so each starts from a
// freshly created plug-in at its default values and nothing set in one test carries over to
// another. Expected parameter facts come from the harness's table, which is indexed in the same
// order as the plug-in's parameter list. The non-finite test creates its own pairs of plug-ins and
// compares what they render.
struct ProcessorTest : testing::Test
{
    std::unique_ptr<juce::AudioProcessor> plugin = createPlugin();
};

//==============================================================================
TEST_F (ProcessorTest, ParametersFollowTheTableInOrder)
{
    const auto& params = plugin->getParameters();
    // Fatal on a mismatch, because the loop below indexes four parameters without checking again.
    ASSERT_EQ (params.size(), 4);

    for (int i = 0; i < 4; ++i)
    {
        const auto& facts = parameters[(size_t) i];
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (param, nullptr) << facts.id;

        EXPECT_EQ (param->getParameterIndex(), i);
        EXPECT_EQ (param->paramID, facts.id);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_EQ (param->getName (100), facts.name);
        EXPECT_EQ (param->getLabel(), "");
        EXPECT_EQ (param->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_FALSE (param->isOrientationInverted());

        const auto& range = param->getNormalisableRange();
        EXPECT_EQ (range.start, facts.minimum);
        EXPECT_EQ (range.end, facts.maximum);
        EXPECT_EQ (range.interval, 0.01f);
        EXPECT_EQ (range.skew, facts.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // getDefaultValue is normalised, so it goes back through the range before it is compared
        // in plain units. The tolerance covers float rounding in the skew's power function.
        EXPECT_NEAR (param->convertFrom0to1 (parameter (*plugin, i).getDefaultValue()), facts.defaultValue, 1.0e-5f);
        EXPECT_NEAR (plainValue (*plugin, i), facts.defaultValue, 1.0e-5f) << "fresh value of " << facts.id;
    }
}

TEST_F (ProcessorTest, NormalisedValuesMapThroughSkewAndGrid)
{
    struct Case
    {
        int index;
        float normalised;
        float expected;
    };

    // rate: 0.05 + 4.95 n², then the 0.01 grid; the others are linear.
    const Case cases[] {
        { 0, 0.0f, 0.05f },
        { 0, 1.0f, 5.0f },
        { 0, 0.5f, 1.29f },
        { 0, 0.25f, 0.36f },
        { 1, 0.5f, 50.0f },
        { 3, 0.5f, 50.0f },
        { 2, 0.0f, -90.0f },
        { 2, 0.5f, 0.0f },
        { 2, 1.0f, 90.0f },
        { 3, -1.0f, 0.0f },
        { 3, 2.0f, 100.0f },
    };

    for (const auto& c : cases)
    {
        parameter (*plugin, c.index).setValueNotifyingHost (c.normalised);
        EXPECT_NEAR (plainValue (*plugin, c.index), c.expected, 1.0e-5f)
            << parameters[(size_t) c.index].id << " at " << c.normalised;
    }

    // Defaults as normalised values: sqrt ((0.28 - 0.05) / 4.95) and (48 + 90) / 180.
    EXPECT_NEAR (parameter (*plugin, 0).getDefaultValue(), std::sqrt (0.23 / 4.95), 1.0e-5);
    // Depth is linear from 0 to 100, so its default of 75 is 0.75 normalised.
    EXPECT_NEAR (parameter (*plugin, 1).getDefaultValue(), 0.75, 1.0e-6);
    EXPECT_NEAR (parameter (*plugin, 2).getDefaultValue(), 138.0 / 180.0, 1.0e-6);
    EXPECT_NEAR (parameter (*plugin, 3).getDefaultValue(), 0.5, 1.0e-6);
}

TEST_F (ProcessorTest, PlainValuesSnapToTheGridAndClamp)
{
    struct Case
    {
        int index;
        float value;
        float expected;
    };

    const Case cases[] {
        { 0, 0.123f, 0.12f },
        { 3, 33.333f, 33.33f },
        { 0, 0.01f, 0.05f },
        { 0, 7.0f, 5.0f },
        { 2, -120.0f, -90.0f },
        { 1, 150.0f, 100.0f },
    };

    for (const auto& c : cases)
    {
        setPlain (*plugin, c.index, c.value);
        EXPECT_NEAR (plainValue (*plugin, c.index), c.expected, 1.0e-5f)
            << parameters[(size_t) c.index].id << " set to " << c.value;
    }
}

TEST_F (ProcessorTest, ValuesReadAndParseAsTextWithTwoDecimals)
{
    auto& rate = parameter (*plugin, 0);
    EXPECT_EQ (rate.getText (rate.getValue(), 1024), "0.28");

    setPlain (*plugin, 1, 100.0f);
    EXPECT_EQ (parameter (*plugin, 1).getCurrentValueAsText(), "100.00");

    setPlain (*plugin, 2, -90.0f);
    EXPECT_EQ (parameter (*plugin, 2).getCurrentValueAsText(), "-90.00");
    // The second argument is a maximum length: "-90.00" cut to three characters leaves "-90".
    EXPECT_EQ (parameter (*plugin, 2).getText (parameter (*plugin, 2).getValue(), 3), "-90");

    // getValueForText returns a normalised value, which is what setValueNotifyingHost takes. "2.5"
    // becomes sqrt (2.45 / 4.95), about 0.7035, and the skew's square brings it back to 2.5.
    rate.setValueNotifyingHost (rate.getValueForText ("2.5"));
    EXPECT_NEAR (plainValue (*plugin, 0), 2.5f, 1.0e-6f);
}

/** The raw value the engine reads, an atomic inside the parameter tree: the state the processor
    saves is written from it. */
double rawValueInState (juce::AudioProcessor& p, const char* id)
{
    const auto state = saveState (p);

    // getXmlFromBinary gives null when the block is not JUCE's binary XML, and the function then
    // falls through to the NaN below.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return param->getDoubleAttribute ("value", std::numeric_limits<double>::quiet_NaN());

    // NaN stands for "not found", since 0 is a legitimate feedback value. It fails the caller's
    // finite check, and it also fails both comparisons, because NaN equals nothing, not even
    // another NaN.
    return std::numeric_limits<double>::quiet_NaN();
}

/*  A non-finite value can come from a host (its automation, which JUCE's client applies with
    setValue and then tells the listeners, or an edit through setValueNotifyingHost), or from the
    editor (code setting a knob, or "nan" or "inf" typed into a value box). NaN leaves the parameter
    where it is, and so does an infinite value in the parameter's own units (the editor's); an
    infinite normalised value (the host's) is clamped to the range's end like any value beyond
    [0, 1]. Every time, the raw value the engine reads stays finite, and the engine renders exactly
    what that finite value gives. */
TEST_F (ProcessorTest, NonFiniteValuesNeverReachTheEngine)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    // The index serves twice: as the parameter's position in the processor and as the position of
    // its knob among the editor's child components.
    constexpr int feedbackIndex = 2, blockSize = 512;

    enum class Path
    {
        automation,
        hostEdit,
        knob,
        valueBox
    };
    // The value is used by the automation, host edit and knob paths; the text only by the value
    // box path, which ignores the value.
    struct Case
    {
        const char* what;
        Path path;
        float value;
        const char* text;
        float expected;
    };

    // Each case starts from -30, so an expected -30 means that the input was ignored, while 90 and
    // -90 mean that it was clamped to an end of the range.
    const Case cases[] {
        { "NaN automated", Path::automation, nan, nullptr, -30.0f },
        { "+inf automated", Path::automation, inf, nullptr, 90.0f },
        { "-inf automated", Path::automation, -inf, nullptr, -90.0f },
        { "NaN as a host edit", Path::hostEdit, nan, nullptr, -30.0f },
        { "+inf as a host edit", Path::hostEdit, inf, nullptr, 90.0f },
        { "-inf as a host edit", Path::hostEdit, -inf, nullptr, -90.0f },
        { "NaN on the knob", Path::knob, nan, nullptr, -30.0f },
        { "+inf on the knob", Path::knob, inf, nullptr, -30.0f },
        { "-inf on the knob", Path::knob, -inf, nullptr, -30.0f },
        { "nan typed", Path::valueBox, 0.0f, "nan", -30.0f },
        { "inf typed", Path::valueBox, 0.0f, "inf", -30.0f },
        { "-inf typed", Path::valueBox, 0.0f, "-inf", -30.0f },
    };

    // Six whole blocks, 3072 samples, so the rendering loop below never meets a partial block.
    const auto input = noise (2, blockSize * 6, 5, 0.5f);
    juce::MidiBuffer midi;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The plug-in under test and a twin that is given the finite value the case should end at.
        auto tested = createPlugin(), twin = createPlugin();
        // Declared after the two processors so that it is destroyed before them, even when a fatal
        // assertion leaves the test early. An editor must not outlive its processor.
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        for (auto* p : { tested.get(), twin.get() })
        {
            // Both plug-ins are prepared at the same starting value. The change under test and the
            // twin's finite change then both arrive after prepareToPlay and before the first
            // block, so the two renders can be compared exactly.
            setPlain (*p, feedbackIndex, -30.0f);
            p->prepareToPlay (48000.0, blockSize);
        }

        auto& feedback = parameter (*tested, feedbackIndex);

        switch (c.path)
        {
            case Path::automation:
                feedback.setValue (c.value);
                // The listeners are handed the non-finite number itself, not whatever the
                // parameter made of it in setValue, so they have to cope with it on their own.
                feedback.sendValueChangedMessageToListeners (c.value);
                break;

            case Path::hostEdit:
                feedback.setValueNotifyingHost (c.value);
                break;

            case Path::knob:
            case Path::valueBox:
            {
                // The caller owns the editor that createEditorIfNeeded returns.
                editor.reset (tested->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr);
                // This relies on the editor adding its knobs in parameter order before other
                // children, at least up to this one. Reordering them makes the cast fail or drives
                // a different parameter.
                auto* knob = dynamic_cast<juce::Slider*> (editor->getChildComponent (feedbackIndex));
                ASSERT_NE (knob, nullptr);

                if (c.path == Path::knob)
                {
                    // Synchronous notification runs the slider's listeners before the call
                    // returns, so the change has reached the parameter without a message loop
                    // having to run.
                    knob->setValue (c.value, juce::sendNotificationSync);
                }
                else
                {
                    // A JUCE slider's value box is a Label among its children. Setting the label's
                    // text with a notification takes the same route as a user finishing an edit.
                    for (auto* child : knob->getChildren())
                        if (auto* box = dynamic_cast<juce::Label*> (child))
                            box->setText (c.text, juce::sendNotificationSync);
                }

                break;
            }
        }

        setPlain (*twin, feedbackIndex, c.expected);

        const auto raw = rawValueInState (*tested, "feedback");
        EXPECT_TRUE (std::isfinite (raw));
        EXPECT_NEAR (raw, c.expected, 1.0e-5);
        // Exact equality, unlike the check above: the tested plug-in must hold the very number
        // that the twin got from an ordinary finite edit.
        EXPECT_EQ (raw, rawValueInState (*twin, "feedback"));

        auto out = input, expected = input;

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            // These buffers refer to a stretch of the full-length ones and copy nothing, so
            // processBlock works in place and its output collects in out and expected.
            juce::AudioBuffer<float> a (out.getArrayOfWritePointers(), 2, start, blockSize);
            juce::AudioBuffer<float> b (expected.getArrayOfWritePointers(), 2, start, blockSize);
            tested->processBlock (a, midi);
            twin->processBlock (b, midi);
        }

        EXPECT_TRUE (std::isfinite (out.getMagnitude (0, out.getNumSamples())));

        EXPECT_TRUE (sameBits (out, expected));

        editor.reset();
    }
}

//==============================================================================
TEST_F (ProcessorTest, GivesTheFixedAnswers)
{
    EXPECT_EQ (plugin->getName(), "Glazewheel");
    EXPECT_EQ (plugin->getTailLengthSeconds(), 1.0);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_FALSE (plugin->isMidiEffect());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_FALSE (plugin->supportsDoublePrecisionProcessing());
    EXPECT_EQ (plugin->getBypassParameter(), nullptr);

    EXPECT_EQ (plugin->getNumPrograms(), 1);
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
    // There is only program 0, so selecting 3 must leave the current program unchanged.
    plugin->setCurrentProgram (3);
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
    plugin->changeProgramName (0, "Renamed");

    // Index 0 also shows that the rename above had no effect; the others show that indices out of
    // range get the same empty name.
    for (auto index : { 0, 1, 7, -1 })
        EXPECT_EQ (plugin->getProgramName (index), "") << index;
}

TEST_F (ProcessorTest, DeclaresOneStereoBusEachWay)
{
    // Fatal, because getBus returns null for a bus that does not exist and its result is
    // dereferenced below.
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);

    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (plugin->getBus (false, 0)->isEnabledByDefault());

    EXPECT_FALSE (plugin->canAddBus (true));
    EXPECT_FALSE (plugin->canRemoveBus (false));
}

TEST_F (ProcessorTest, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* what;
        juce::Array<Set> inputs, outputs;
        bool accepted;
    };

    // Having equal sets on both sides is not enough: two disabled buses match, and so do two 5.1
    // buses, yet both pairs are refused.
    const Case cases[] {
        { "mono to mono", { Set::mono() }, { Set::mono() }, true },
        { "stereo to stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "mono to stereo", { Set::mono() }, { Set::stereo() }, false },
        { "stereo to mono", { Set::stereo() }, { Set::mono() }, false },
        { "disabled to stereo", { Set::disabled() }, { Set::stereo() }, false },
        { "both disabled", { Set::disabled() }, { Set::disabled() }, false },
        { "no buses", {}, {}, false },
        { "5.1 to 5.1", { Set::create5point1() }, { Set::create5point1() }, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        // This only asks whether the layout would do; the plug-in keeps its current one throughout
        // the loop.
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }

    // A refused layout leaves the current one in force.
    juce::AudioProcessor::BusesLayout wide;
    wide.inputBuses = { Set::create5point1() };
    wide.outputBuses = { Set::create5point1() };
    EXPECT_FALSE (plugin->setBusesLayout (wide));
    // Still the two channels of the default stereo layout, not the six of 5.1.
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses = { Set::mono() };
    mono.outputBuses = { Set::mono() };
    // An accepted layout takes effect at once, so the input side now reports one channel.
    EXPECT_TRUE (plugin->setBusesLayout (mono));
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 1);
}

} // namespace
