// The processor's host contract and its parameters, through the plain AudioProcessor interface.

#include "support/PluginHarness.h"

#include <gtest/gtest.h>

using namespace harness;

namespace
{

struct ProcessorTest : testing::Test
{
    std::unique_ptr<juce::AudioProcessor> plugin = createPlugin();
};

//==============================================================================
TEST_F (ProcessorTest, ParametersFollowTheTableInOrder)
{
    const auto& params = plugin->getParameters();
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
        EXPECT_EQ (range.skew, i == 0 ? 0.5f : 1.0f);
        EXPECT_FALSE (range.symmetricSkew);

        EXPECT_NEAR (param->convertFrom0to1 (parameter (*plugin, i).getDefaultValue()), facts.defaultValue, 1.0e-5f);
        EXPECT_NEAR (plainValue (*plugin, i), facts.defaultValue, 1.0e-5f) << "fresh value of " << facts.id;
    }
}

TEST_F (ProcessorTest, NormalisedValuesMapThroughSkewAndGrid)
{
    struct Case { int index; float normalised; float expected; };

    // rate: 0.05 + 4.95 n², then the 0.01 grid; the others are linear.
    const Case cases[] {
        { 0, 0.0f, 0.05f }, { 0, 1.0f, 5.0f }, { 0, 0.5f, 1.29f }, { 0, 0.25f, 0.36f },
        { 1, 0.5f, 50.0f }, { 3, 0.5f, 50.0f },
        { 2, 0.0f, -90.0f }, { 2, 0.5f, 0.0f }, { 2, 1.0f, 90.0f },
        { 3, -1.0f, 0.0f }, { 3, 2.0f, 100.0f },
    };

    for (const auto& c : cases)
    {
        parameter (*plugin, c.index).setValueNotifyingHost (c.normalised);
        EXPECT_NEAR (plainValue (*plugin, c.index), c.expected, 1.0e-5f)
            << parameters[(size_t) c.index].id << " at " << c.normalised;
    }

    // Defaults as normalised values: sqrt ((0.28 - 0.05) / 4.95) and (48 + 90) / 180.
    EXPECT_NEAR (parameter (*plugin, 0).getDefaultValue(), std::sqrt (0.23 / 4.95), 1.0e-5);
    EXPECT_NEAR (parameter (*plugin, 1).getDefaultValue(), 0.75, 1.0e-6);
    EXPECT_NEAR (parameter (*plugin, 2).getDefaultValue(), 138.0 / 180.0, 1.0e-6);
    EXPECT_NEAR (parameter (*plugin, 3).getDefaultValue(), 0.5, 1.0e-6);
}

TEST_F (ProcessorTest, PlainValuesSnapToTheGridAndClamp)
{
    struct Case { int index; float value; float expected; };

    const Case cases[] {
        { 0, 0.123f, 0.12f }, { 3, 33.333f, 33.33f },
        { 0, 0.01f, 0.05f }, { 0, 7.0f, 5.0f },
        { 2, -120.0f, -90.0f }, { 1, 150.0f, 100.0f },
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
    EXPECT_EQ (parameter (*plugin, 2).getText (parameter (*plugin, 2).getValue(), 3), "-90");

    rate.setValueNotifyingHost (rate.getValueForText ("2.5"));
    EXPECT_NEAR (plainValue (*plugin, 0), 2.5f, 1.0e-6f);
}

TEST_F (ProcessorTest, NonFiniteValuesLeaveParametersWhereTheyAre)
{
    setPlain (*plugin, 2, -30.0f);

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() * 0.0f })
    {
        auto& feedback = parameter (*plugin, 2);
        feedback.setValue (bad);
        feedback.sendValueChangedMessageToListeners (bad);
        EXPECT_NEAR (plainValue (*plugin, 2), -30.0f, 1.0e-5f);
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
    plugin->setCurrentProgram (3);
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
    plugin->changeProgramName (0, "Renamed");

    for (auto index : { 0, 1, 7, -1 })
        EXPECT_EQ (plugin->getProgramName (index), "") << index;
}

TEST_F (ProcessorTest, DeclaresOneStereoBusEachWay)
{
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

    struct Case { const char* what; juce::Array<Set> inputs, outputs; bool accepted; };

    const Case cases[] {
        { "mono to mono",       { Set::mono() },         { Set::mono() },         true  },
        { "stereo to stereo",   { Set::stereo() },       { Set::stereo() },       true  },
        { "mono to stereo",     { Set::mono() },         { Set::stereo() },       false },
        { "stereo to mono",     { Set::stereo() },       { Set::mono() },         false },
        { "disabled to stereo", { Set::disabled() },     { Set::stereo() },       false },
        { "both disabled",      { Set::disabled() },     { Set::disabled() },     false },
        { "no buses",           {},                      {},                      false },
        { "5.1 to 5.1",         { Set::create5point1() }, { Set::create5point1() }, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }

    // A refused layout leaves the current one in force.
    juce::AudioProcessor::BusesLayout wide;
    wide.inputBuses = { Set::create5point1() };
    wide.outputBuses = { Set::create5point1() };
    EXPECT_FALSE (plugin->setBusesLayout (wide));
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses = { Set::mono() };
    mono.outputBuses = { Set::mono() };
    EXPECT_TRUE (plugin->setBusesLayout (mono));
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 1);
}

} // namespace
