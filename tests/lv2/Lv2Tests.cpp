/*
    The LV2 bundle as a Linux host meets it, through lilv: found by its URI with its identity and
    class, its ports and parameters, its output compared sample for sample with the VST3 module's
    (loaded through the project's VST3 test host) for the same input and settings, its state saved
    and restored (foreign and damaged state ignored), reactivation, a run that allocates nothing,
    and its factory presets, each against its table row and the VST3 preset file of that name.

        lv2_tests path/to/Glazewheel.lv2 path/to/Glazewheel.vst3/Contents/x86_64-linux/Glazewheel.so
                  path/to/factory-presets
*/

#include "host/JuceBase64.h"
#include "host/Lv2Host.h"
#include "host/Vst3Host.h"
#include "plugin/ParameterTable.h"
#include "presets/FactoryPresets.h"
#include "support/AllocationCounter.h"
#include "support/FlangerModel.h"
#include "support/SameBits.h"
#include "support/StateBytes.h"
#include "support/WhiteNoise.h"

#include <public.sdk/source/vst/vstpresetfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include <X11/Xlib.h> // after GoogleTest, whose names Xlib's macros would replace

namespace
{

using lv2host::Instance;
using lv2host::StateProperties;

std::string bundlePath, vst3Binary, factoryFolder;

constexpr const char* pluginUri = "https://quillfen.invalid/plugins/glazewheel";
constexpr const char* lv2 = "http://lv2plug.in/ns/lv2core#";
constexpr double sampleRate = 48000.0;
constexpr std::uint32_t maxBlock = 4096;

std::string parameterUri (const std::string& id) { return std::string (pluginUri) + ":" + id; }
std::string stateKey() { return std::string (pluginUri) + ":StateString"; }

/** The world and the plug-in, found once for all the tests, as a host scans at start-up. */
struct Lv2Test : testing::Test
{
    static inline std::unique_ptr<lv2host::World> world;
    static inline std::unique_ptr<lv2host::UridMap> urids;
    static inline const LilvPlugin* plugin = nullptr;

    static void SetUpTestSuite()
    {
        const auto folder = std::filesystem::absolute (bundlePath).parent_path().string();
        world = std::make_unique<lv2host::World> (folder + ":/usr/lib/lv2");
        urids = std::make_unique<lv2host::UridMap>();
        plugin = world->plugin (pluginUri);
    }

    void SetUp() override { ASSERT_NE (plugin, nullptr) << pluginUri << " not found beside " << bundlePath; }

    std::unique_ptr<Instance> makeInstance()
    {
        auto instance = std::make_unique<Instance> (*world, *urids, plugin, sampleRate, maxBlock);
        EXPECT_TRUE (instance->isValid());
        return instance;
    }
};

//==============================================================================
/*  Settings in the parameters' own units, on their 0.01 grid, and the same settings as a VST3 host
    sends them: normalised through each range's skew, ((v - min) / (max - min))^skew. */
using Settings = std::array<float, glazewheel::numParameters>;

constexpr Settings someSettings { 1.83f, 80.0f, 72.0f, 35.0f };

void sendToLv2 (Instance& instance, const Settings& settings)
{
    for (size_t i = 0; i < settings.size(); ++i)
        instance.setParameter (parameterUri (glazewheel::parameterTable[i].id), settings[i]);
}

void addToVst3 (host::ParameterChanges& changes, const Settings& settings)
{
    for (size_t i = 0; i < settings.size(); ++i)
    {
        const auto& row = glazewheel::parameterTable[i];
        const auto normalised = std::pow (((double) settings[i] - row.minimum) / ((double) row.maximum - row.minimum), (double) row.skew);
        changes.add (glazewheel::vst3ParameterIds[i], 0, normalised);
    }
}

std::vector<std::vector<float>> noise (int samples, unsigned seed = 7) { return support::whiteNoise (2, samples, seed, 0.5f); }

/** The VST3 module, loaded once, as the reference. */
struct Vst3Reference
{
    host::Module module { vst3Binary };
    host::HostApplication hostApp;
    host::Ref<Steinberg::IPluginFactory> factory = module.isLoaded() ? host::openFactory (module, hostApp) : host::Ref<Steinberg::IPluginFactory>();

    static Vst3Reference& get()
    {
        static Vst3Reference reference;
        return reference;
    }
};

//==============================================================================
/*  One programme for both formats: the same input in the same blocks, settings delivered either
    before activation (a restored state) or in the first block after it, and a change of rate half
    way through. */
struct Programme
{
    const char* name;
    std::optional<Settings> restoredBeforeActivation, sentInFirstBlock;
    bool bypassed;
    std::vector<std::uint32_t> blockSizes;
    const glazewheel::FactoryPreset* preset = nullptr; // applied before activation: the LV2 preset, the VST3 file
};

constexpr int programmeBlocks = 60;

std::vector<std::vector<float>> inputFor (const Programme& programme)
{
    size_t length = 0;

    for (int b = 0; b < programmeBlocks; ++b)
        length += programme.blockSizes[(size_t) b % programme.blockSizes.size()];

    return noise ((int) length);
}

/** A state blob holding the given settings, as the plug-in writes it (saved from a VST3 instance). */
support::Bytes vst3StateFor (const Settings& settings)
{
    auto& reference = Vst3Reference::get();
    host::Instance instance (*reference.factory, reference.hostApp);
    instance.setup (sampleRate, 512);
    instance.start();
    host::ParameterChanges changes;
    addToVst3 (changes, settings);
    std::vector<std::vector<float>> silence (2, std::vector<float> (32));
    EXPECT_EQ (instance.process (silence, 32, &changes), Steinberg::kResultOk);
    instance.stop();
    return instance.saveState();
}

/** The state blob at the start of a VST3 component state (before JUCE's private section). */
support::Bytes blobOf (const support::Bytes& componentState)
{
    if (componentState.size() < 8)
        return {};

    const auto length = support::readLittleEndian32 (componentState.data() + 4);
    const auto end = std::min<size_t> (componentState.size(), 8 + (size_t) length + 1);
    return support::Bytes (componentState.data(), componentState.data() + end);
}

StateProperties lv2StateFor (const support::Bytes& blob)
{
    const auto text = lv2host::toJuceBase64 (blob);
    StateProperties properties;
    properties[stateKey()] = { LV2_ATOM__String, { text.begin(), text.end() + 1 } }; // with its terminating zero
    return properties;
}

/** The URI of a factory preset's LV2 preset: the plug-in's, ":presets/", and the name in lower case
    with hyphens for its spaces. */
std::string presetUriOf (const glazewheel::FactoryPreset& preset)
{
    std::string slug;

    for (const auto c : std::string (preset.name))
        slug += c == ' ' ? '-' : (char) std::tolower ((unsigned char) c);

    return std::string (pluginUri) + ":presets/" + slug;
}

/** The bytes of the factory preset's VST3 file. */
support::Bytes vst3PresetFileOf (const glazewheel::FactoryPreset& preset)
{
    std::ifstream in (factoryFolder + "/" + preset.name + ".vstpreset", std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/** Loads the factory preset's VST3 file into an instance as a host loads a preset, through the
    SDK's PresetFile: the component state, then the controller's. */
bool loadVst3Preset (host::Instance& instance, const glazewheel::FactoryPreset& preset)
{
    host::MemoryStream stream (vst3PresetFileOf (preset));
    Steinberg::Vst::PresetFile reader (&stream);

    if (! reader.readChunkList())
        return false;

    stream.position = 0;
    return Steinberg::Vst::PresetFile::loadPreset (&stream, reader.getClassID(), instance.component.get(), instance.controller.get());
}

/** The component state that the factory preset's VST3 file holds, as the SDK's reader finds it. */
support::Bytes vst3PresetStateOf (const glazewheel::FactoryPreset& preset)
{
    const auto file = vst3PresetFileOf (preset);
    host::MemoryStream stream (file);
    Steinberg::Vst::PresetFile reader (&stream);
    const auto* entry = reader.readChunkList() ? reader.getEntry (Steinberg::Vst::kComponentState) : nullptr;

    if (entry == nullptr || entry->offset < 0 || entry->size < 0 || (size_t) (entry->offset + entry->size) > file.size())
        return {};

    return support::Bytes (file.begin() + entry->offset, file.begin() + entry->offset + entry->size);
}

std::vector<std::vector<float>> renderVst3 (const Programme& programme)
{
    auto& reference = Vst3Reference::get();
    host::Instance instance (*reference.factory, reference.hostApp);

    if (programme.restoredBeforeActivation)
    {
        EXPECT_EQ (instance.loadState (vst3StateFor (*programme.restoredBeforeActivation)), Steinberg::kResultOk);
    }

    if (programme.preset != nullptr)
    {
        EXPECT_TRUE (loadVst3Preset (instance, *programme.preset));
    }

    EXPECT_EQ (instance.setup (sampleRate, (Steinberg::int32) maxBlock), Steinberg::kResultOk);
    EXPECT_EQ (instance.start(), Steinberg::kResultOk);

    auto audio = inputFor (programme);
    size_t at = 0;

    for (int b = 0; b < programmeBlocks; ++b)
    {
        const auto size = programme.blockSizes[(size_t) b % programme.blockSizes.size()];
        host::ParameterChanges changes;

        if (b == 0 && programme.sentInFirstBlock)
            addToVst3 (changes, *programme.sentInFirstBlock);

        if (b == 0 && programme.bypassed)
            changes.add (0x62797073, 0, 1.0);

        if (b == programmeBlocks / 2)
            addToVst3 (changes, { 0.25f, 80.0f, 72.0f, 35.0f });

        std::vector<std::vector<float>> block (2);

        for (size_t ch = 0; ch < 2; ++ch)
            block[ch].assign (audio[ch].begin() + (long) at, audio[ch].begin() + (long) (at + size));

        EXPECT_EQ (instance.process (block, (Steinberg::int32) size, &changes), Steinberg::kResultOk);

        for (size_t ch = 0; ch < 2; ++ch)
            std::copy (block[ch].begin(), block[ch].end(), audio[ch].begin() + (long) at);

        at += size;
    }

    instance.stop();
    return audio;
}

std::vector<std::vector<float>> renderLv2 (Instance& instance, const Programme& programme)
{
    if (programme.restoredBeforeActivation)
    {
        EXPECT_EQ (instance.restore (lv2StateFor (blobOf (vst3StateFor (*programme.restoredBeforeActivation)))), LV2_STATE_SUCCESS);
    }

    if (programme.preset != nullptr)
    {
        EXPECT_TRUE (instance.restorePreset (presetUriOf (*programme.preset)));
    }

    instance.enabled = programme.bypassed ? 0.0f : 1.0f;
    instance.activate();

    auto audio = inputFor (programme);
    size_t at = 0;

    for (int b = 0; b < programmeBlocks; ++b)
    {
        const auto size = programme.blockSizes[(size_t) b % programme.blockSizes.size()];

        if (b == 0 && programme.sentInFirstBlock)
            sendToLv2 (instance, *programme.sentInFirstBlock);

        if (b == programmeBlocks / 2)
            sendToLv2 (instance, { 0.25f, 80.0f, 72.0f, 35.0f });

        for (size_t ch = 0; ch < 2; ++ch)
            std::copy_n (audio[ch].data() + at, size, instance.input[ch]);

        instance.run (size);

        for (size_t ch = 0; ch < 2; ++ch)
            std::copy_n (instance.output[ch], size, audio[ch].data() + at);

        at += size;
    }

    instance.deactivate();
    return audio;
}

/** The value that a state document gives a parameter, or nothing. */
std::optional<float> valueIn (const std::string& document, const std::string& id)
{
    const auto key = "id=\"" + id + "\" value=\"";
    const auto at = document.find (key);
    return at == std::string::npos ? std::nullopt : std::optional (std::strtof (document.c_str() + at + key.size(), nullptr));
}

/** The first sample (of all channels, interleaved) at which two renders differ, or -1. */
long firstDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    for (size_t i = 0; i < a.front().size(); ++i)
        for (size_t ch = 0; ch < a.size(); ++ch)
            if (! support::sameBits (&a[ch][i], &b[ch][i], 1))
                return (long) (i * a.size() + ch);

    return -1;
}

//==============================================================================
TEST_F (Lv2Test, IsFoundByItsUriWithItsIdentityAndClass)
{
    const auto bundle = std::string ("file://") + std::filesystem::absolute (bundlePath).lexically_normal().string() + "/";
    EXPECT_EQ (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), bundle);
    EXPECT_EQ (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), bundle + "Glazewheel.so");

    lv2host::Node name (lilv_plugin_get_name (plugin)), author (lilv_plugin_get_author_name (plugin));
    EXPECT_STREQ (lilv_node_as_string (name.get()), "Glazewheel");
    EXPECT_STREQ (lilv_node_as_string (author.get()), "Quillfen");
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))), "http://lv2plug.in/ns/lv2core#FlangerPlugin");

    // Version 1.0.0: LV2 has no major version, so minor 0 and micro 0, and the release's revision.
    EXPECT_EQ (world->object (pluginUri, std::string (lv2) + "minorVersion"), "0");
    EXPECT_EQ (world->object (pluginUri, std::string (lv2) + "microVersion"), "0");
    EXPECT_EQ (world->objects (world->uri (pluginUri).get(), "http://usefulinc.com/ns/doap#release").size(), 1u);

    const auto uriList = [] (LilvNodes* nodes)
    {
        std::vector<std::string> result;
        LILV_FOREACH (nodes, i, nodes)
        result.emplace_back (lilv_node_as_uri (lilv_nodes_get (nodes, i)));
        lilv_nodes_free (nodes);
        std::sort (result.begin(), result.end());
        return result;
    };
    // The maximum block length is a required option, not implied by a required feature that
    // hosts such as lv2file lack though they state the length (TakesTheBlockLengthAsEachHostStatesIt).
    EXPECT_EQ (uriList (lilv_plugin_get_required_features (plugin)),
               (std::vector<std::string> { "http://lv2plug.in/ns/ext/options#options", "http://lv2plug.in/ns/ext/urid#map" }));
    EXPECT_EQ (uriList (lilv_plugin_get_optional_features (plugin)),
               (std::vector<std::string> { "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength", "http://lv2plug.in/ns/lv2core#hardRTCapable" }));
    EXPECT_EQ (world->objects (world->uri (pluginUri).get(), "http://lv2plug.in/ns/ext/options#requiredOption"),
               (std::vector<std::string> { "http://lv2plug.in/ns/ext/buf-size#maxBlockLength" }));
    EXPECT_EQ (uriList (lilv_plugin_get_extension_data (plugin)), (std::vector<std::string> { "http://lv2plug.in/ns/ext/state#interface" }));

    auto* uis = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_TRUE (lilv_ui_is_a (ui, world->uri ("http://lv2plug.in/ns/extensions/ui#X11UI").get()));
    lilv_uis_free (uis);
}

TEST_F (Lv2Test, PortsAreStereoAudioTheControlMessagesAndBypass)
{
    struct PortFacts
    {
        const char* symbol;
        std::vector<std::string> types;
        const char* designation;
    };

    const std::string atom = "http://lv2plug.in/ns/ext/atom#AtomPort", audio = std::string (lv2) + "AudioPort",
                      control = std::string (lv2) + "ControlPort", in = std::string (lv2) + "InputPort", out = std::string (lv2) + "OutputPort";
    const std::string groups = "http://lv2plug.in/ns/ext/port-groups#";
    const PortFacts expected[] {
        { "audio_in_1", { audio, in }, "left" },
        { "audio_in_2", { audio, in }, "right" },
        { "audio_out_1", { audio, out }, "left" },
        { "audio_out_2", { audio, out }, "right" },
        { "in", { atom, in }, "control" },
        { "out", { atom, out }, "control" },
        { "latency", { control, out }, "latency" },
        { "freeWheeling", { control, in }, "freeWheeling" },
        { "enabled", { control, in }, "enabled" },
    };

    ASSERT_EQ (lilv_plugin_get_num_ports (plugin), std::size (expected));

    for (uint32_t index = 0; index < std::size (expected); ++index)
    {
        const auto& facts = expected[index];
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), facts.symbol);

        std::vector<std::string> types;
        const auto* classes = lilv_port_get_classes (plugin, port);
        LILV_FOREACH (nodes, i, classes)
        types.emplace_back (lilv_node_as_uri (lilv_nodes_get (classes, i)));
        std::sort (types.begin(), types.end());
        EXPECT_EQ (types, facts.types) << facts.symbol;

        const auto designationUri = (index < 4 ? groups : std::string (lv2)) + facts.designation;
        EXPECT_EQ (world->objects (lilv_port_get_node (plugin, port), std::string (lv2) + "designation"), (std::vector<std::string> { designationUri })) << facts.symbol;
    }

    // Bypass as JUCE exposes it: an "enabled" switch, on by default.
    const auto* enabled = lilv_plugin_get_port_by_index (plugin, 8);
    LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
    lilv_port_get_range (plugin, enabled, &defaultValue, &minimum, &maximum);
    EXPECT_EQ (lilv_node_as_float (defaultValue), 1.0f);
    EXPECT_EQ (lilv_node_as_float (minimum), 0.0f);
    EXPECT_EQ (lilv_node_as_float (maximum), 1.0f);
    lilv_node_free (defaultValue);
    lilv_node_free (minimum);
    lilv_node_free (maximum);
    EXPECT_TRUE (lilv_port_has_property (plugin, enabled, world->uri (std::string (lv2) + "toggled").get()));
}

TEST_F (Lv2Test, ParametersCarryTheirRangesDefaultsAndUnits)
{
    struct ParameterFacts
    {
        const char* id;
        const char* label;
        float minimum, maximum, defaultValue;
        const char* unit;
    };

    // From the plug-in's documented parameter table; the units are LV2's hertz and per cent.
    const ParameterFacts expected[] {
        { "rate", "Rate (Hz)", 0.05f, 5.0f, 0.28f, "hz" },
        { "depth", "Depth (%)", 0.0f, 100.0f, 75.0f, "pc" },
        { "feedback", "Feedback (%)", -90.0f, 90.0f, 48.0f, "pc" },
        { "mix", "Mix (%)", 0.0f, 100.0f, 50.0f, "pc" },
    };

    std::vector<std::string> ids;

    for (const auto& facts : expected)
        ids.push_back (parameterUri (facts.id));

    std::sort (ids.begin(), ids.end());
    const auto plugNode = world->uri (pluginUri);
    EXPECT_EQ (world->objects (plugNode.get(), "http://lv2plug.in/ns/ext/patch#writable"), ids);
    EXPECT_EQ (world->objects (plugNode.get(), "http://lv2plug.in/ns/ext/patch#readable"), ids);

    const auto number = [&] (const std::string& subject, const char* predicate)
    { return std::stof (world->object (subject, std::string (lv2) + predicate)); };

    for (const auto& facts : expected)
    {
        const auto uri = parameterUri (facts.id);
        EXPECT_EQ (world->object (uri, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"), std::string (lv2) + "Parameter") << facts.id;
        EXPECT_EQ (world->object (uri, "http://www.w3.org/2000/01/rdf-schema#label"), facts.label);
        EXPECT_EQ (world->object (uri, "http://www.w3.org/2000/01/rdf-schema#range"), "http://lv2plug.in/ns/ext/atom#Float") << facts.id;
        EXPECT_EQ (number (uri, "minimum"), facts.minimum) << facts.id;
        EXPECT_EQ (number (uri, "maximum"), facts.maximum) << facts.id;
        EXPECT_EQ (number (uri, "default"), facts.defaultValue) << facts.id;
        EXPECT_EQ (world->object (uri, "http://lv2plug.in/ns/extensions/units#unit"), std::string ("http://lv2plug.in/ns/extensions/units#") + facts.unit) << facts.id;
    }
}

//==============================================================================
TEST_F (Lv2Test, RendersWhatTheVst3ModuleRenders)
{
    ASSERT_TRUE (Vst3Reference::get().factory) << Vst3Reference::get().module.error();

    const std::vector<std::uint32_t> oddBlocks { 512, 1, 333, 4096, 64, 480 };
    const Programme programmes[] {
        { "at the defaults", std::nullopt, std::nullopt, false, { 512 } },
        { "settings sent in the first block (both glide from the defaults)", std::nullopt, someSettings, false, oddBlocks },
        { "settings restored before activation (neither glides)", someSettings, std::nullopt, false, oddBlocks },
        { "bypassed", std::nullopt, someSettings, true, { 256 } },
    };

    for (const auto& programme : programmes)
    {
        SCOPED_TRACE (programme.name);
        auto instance = makeInstance();
        const auto lv2Output = renderLv2 (*instance, programme);
        const auto vst3Output = renderVst3 (programme);
        const auto differs = firstDifference (lv2Output, vst3Output);
        EXPECT_EQ (differs, -1) << "first differing sample (interleaved) at " << differs << " of " << 2 * lv2Output.front().size();

        const auto passedUnchanged = firstDifference (lv2Output, inputFor (programme)) == -1;
        EXPECT_EQ (passedUnchanged, programme.bypassed);
    }
}

/** The state document that an LV2 instance saves, or none. */
std::string documentOf (Instance& instance)
{
    const auto saved = instance.save();
    const auto property = saved.find (stateKey());

    if (property == saved.end() || property->second.value.empty())
        return {};

    const auto blob = lv2host::fromJuceBase64 (std::string (property->second.value.begin(), property->second.value.end() - 1));
    return blob && blob->size() > 9 ? std::string (blob->begin() + 8, blob->end() - 1) : std::string();
}

/** The four values that a state document gives the parameters, as the floats they hold. */
Settings settingsIn (const std::string& document)
{
    Settings settings {};

    for (size_t i = 0; i < glazewheel::numParameters; ++i)
        settings[i] = valueIn (document, glazewheel::parameterTable[i].id).value_or (NAN);

    return settings;
}

/*  A VST3 host can set parameters before activation; an LV2 host can send a parameter only into a
    run, after activation. So the LV2 glides from the defaults to the settings over the first 25 ms,
    and the VST3 set before activation starts at them: each renders, sample for sample, what the
    reference model renders when it starts at the defaults and at the settings, the values being
    the floats the plug-in holds (read from the states that it saves). */
TEST_F (Lv2Test, SettingsSentAfterActivationGlideWhereAVst3SetBeforeActivationDoesNot)
{
    ASSERT_TRUE (Vst3Reference::get().factory) << Vst3Reference::get().module.error();
    constexpr size_t blockSize = 512, numBlocks = 20;
    const auto input = noise ((int) (blockSize * numBlocks));

    // The LV2: the settings sent in its first run.
    auto instance = makeInstance();
    const auto defaults = settingsIn (documentOf (*instance));
    instance->activate();
    auto lv2Output = input;

    for (size_t b = 0; b < numBlocks; ++b)
    {
        if (b == 0)
            sendToLv2 (*instance, someSettings);

        for (size_t ch = 0; ch < 2; ++ch)
            std::copy_n (lv2Output[ch].data() + b * blockSize, blockSize, instance->input[ch]);

        instance->run ((std::uint32_t) blockSize);

        for (size_t ch = 0; ch < 2; ++ch)
            std::copy_n (instance->output[ch], blockSize, lv2Output[ch].data() + b * blockSize);
    }

    const auto lv2Settings = settingsIn (documentOf (*instance));
    instance->deactivate();

    // The VST3: the settings restored before activation.
    auto& reference = Vst3Reference::get();
    const auto state = vst3StateFor (someSettings);
    const auto blob = blobOf (state);
    const auto vst3Settings = settingsIn (std::string (blob.begin() + 8, blob.end() - 1));
    host::Instance vst3 (*reference.factory, reference.hostApp);
    ASSERT_EQ (vst3.loadState (state), Steinberg::kResultOk);
    ASSERT_EQ (vst3.setup (sampleRate, (Steinberg::int32) blockSize), Steinberg::kResultOk);
    ASSERT_EQ (vst3.start(), Steinberg::kResultOk);
    auto vst3Output = input;

    for (size_t b = 0; b < numBlocks; ++b)
    {
        std::vector<std::vector<float>> block (2);

        for (size_t ch = 0; ch < 2; ++ch)
            block[ch].assign (vst3Output[ch].begin() + (long) (b * blockSize), vst3Output[ch].begin() + (long) ((b + 1) * blockSize));

        ASSERT_EQ (vst3.process (block, (Steinberg::int32) blockSize), Steinberg::kResultOk);

        for (size_t ch = 0; ch < 2; ++ch)
            std::copy (block[ch].begin(), block[ch].end(), vst3Output[ch].begin() + (long) (b * blockSize));
    }

    vst3.stop();

    // The model, from the values it starts at, towards the settings.
    const auto modelled = [&] (const Settings& start, const Settings& targets)
    {
        model::Flanger flanger;
        flanger.prepare (sampleRate, start);
        auto audio = input;

        for (size_t b = 0; b < numBlocks; ++b)
        {
            float* channels[] { audio[0].data() + b * blockSize, audio[1].data() + b * blockSize };
            flanger.process (channels, 2, (int) blockSize, targets);
        }

        return audio;
    };

    for (size_t i = 0; i < glazewheel::numParameters; ++i)
    {
        EXPECT_EQ (lv2Settings[i], vst3Settings[i]) << glazewheel::parameterTable[i].id;
        EXPECT_NEAR (lv2Settings[i], someSettings[i], 1.0e-5) << glazewheel::parameterTable[i].id;
        EXPECT_NE (defaults[i], lv2Settings[i]) << glazewheel::parameterTable[i].id << ": the settings must differ from the defaults";
    }

    const auto gliding = modelled (defaults, lv2Settings), starting = modelled (vst3Settings, vst3Settings);
    EXPECT_EQ (firstDifference (lv2Output, gliding), -1) << "the LV2 glides from the defaults";
    EXPECT_EQ (firstDifference (vst3Output, starting), -1) << "the VST3 starts at its settings";
    EXPECT_EQ (firstDifference (gliding, starting), 0) << "a glide from the defaults shows from the first sample";
}

//==============================================================================
TEST_F (Lv2Test, SavesTheVst3StateDocumentAndRestoresItsValues)
{
    // The LV2 stores the state blob that the VST3 module's component state begins with.
    auto instance = makeInstance();
    instance->activate();
    sendToLv2 (*instance, someSettings);
    instance->run (64);
    const auto saved = instance->save();

    ASSERT_EQ (saved.size(), 1u);
    const auto& property = saved.begin()->second;
    EXPECT_EQ (saved.begin()->first, stateKey());
    EXPECT_EQ (property.type, LV2_ATOM__String);
    EXPECT_EQ (property.flags, (std::uint32_t) (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
    ASSERT_FALSE (property.value.empty());
    EXPECT_EQ (property.value.back(), 0) << "an atom:String ends with its terminating zero";

    const auto blob = lv2host::fromJuceBase64 (std::string (property.value.begin(), property.value.end() - 1));
    ASSERT_TRUE (blob);
    EXPECT_EQ (*blob, blobOf (vst3StateFor (someSettings)));

    const std::string document (blob->begin() + 8, blob->end() - 1);

    // Each on its grid point of 0.01, as a float: rate 1.83 is stored as 1.829999923706055.
    for (size_t i = 0; i < glazewheel::numParameters; ++i)
        EXPECT_NEAR (valueIn (document, glazewheel::parameterTable[i].id).value_or (NAN), someSettings[i], 1.0e-6) << document;

    // Through lilv's state, as a host saves it in a session and loads it into a new instance,
    // with the bypass switch, which LV2 carries as a port.
    instance->enabled = 0.0f;
    const auto turtle = instance->saveLilvState();
    ASSERT_NE (turtle.find ("StateString"), std::string::npos) << turtle;
    instance->deactivate();

    auto restored = makeInstance();
    ASSERT_TRUE (restored->restoreLilvState (turtle));
    EXPECT_EQ (restored->save().at (stateKey()).value, property.value);
    EXPECT_EQ (restored->enabled, 0.0f);
}

TEST_F (Lv2Test, IgnoresForeignOrDamagedState)
{
    const auto documentWith = [] (const std::string& root, const std::string& mix)
    {
        return support::xmlBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + "><PARAM id=\"depth\" value=\"12.0\"/><PARAM id=\"feedback\" value=\"-30.0\"/>"
                                 + "<PARAM id=\"mix\" value=\"" + mix + "\"/><PARAM id=\"rate\" value=\"1.0\"/></" + root + ">");
    };
    const auto text = [] (const std::string& s)
    { return std::vector<std::uint8_t> (s.begin(), s.end() + 1); };
    const auto encoded = [&] (const support::Bytes& bytes)
    { return text (lv2host::toJuceBase64 (bytes)); };

    auto truncated = documentWith ("RaverIrirera", "30.0");
    truncated.resize (truncated.size() / 2);
    auto badUtf8 = documentWith ("RaverIrirera", "30.0");
    badUtf8[20] = 0xC0;

    struct Case
    {
        const char* name;
        lv2host::StateProperty property;
    };

    const Case cases[] {
        { "text not in JUCE's encoding", { LV2_ATOM__String, text ("not a state") } },
        { "an empty text", { LV2_ATOM__String, text ("") } },
        { "another plug-in's document", { LV2_ATOM__String, encoded (documentWith ("SomethingElse", "30.0")) } },
        { "a blob cut short", { LV2_ATOM__String, encoded (truncated) } },
        { "malformed UTF-8", { LV2_ATOM__String, encoded (badUtf8) } },
        { "bytes that are no blob", { LV2_ATOM__String, encoded ({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }) } },
        { "a value of another type", { LV2_ATOM__Int, { 1, 0, 0, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = makeInstance();
        instance->activate();
        sendToLv2 (*instance, someSettings);
        instance->run (64);
        const auto before = instance->save();

        instance->restore ({ { stateKey(), c.property } });
        instance->run (64);
        EXPECT_EQ (instance->save().at (stateKey()).value, before.at (stateKey()).value);
        instance->deactivate();
    }

    // A value that is no number restores as its parameter's default (mix 50), the others as stored.
    const auto renderRestored = [&] (const std::string& mix)
    {
        auto instance = makeInstance();
        EXPECT_EQ (instance->restore ({ { stateKey(), { LV2_ATOM__String, encoded (documentWith ("RaverIrirera", mix)) } } }), LV2_STATE_SUCCESS);
        instance->activate();
        auto audio = noise (9600);
        instance->process (audio, 512);
        instance->deactivate();
        return audio;
    };
    const auto notANumber = renderRestored ("nan");
    EXPECT_EQ (firstDifference (notANumber, renderRestored ("50.0")), -1);
    EXPECT_NE (firstDifference (notANumber, renderRestored ("30.0")), -1);
}

//==============================================================================
/*  The factory presets are in the bundle, listed by their names beside JUCE's one unnamed
    programme, each under its URI; applied as a host applies a preset, each gives the plug-in its
    table row's values and leaves the host's bypass switch alone, and renders what the VST3 module
    renders with the VST3 preset file of that name, sample for sample. */
TEST_F (Lv2Test, FactoryPresetsGiveTheirValuesAndRenderAsTheVst3Presets)
{
    ASSERT_TRUE (Vst3Reference::get().factory) << Vst3Reference::get().module.error();

    std::set<std::string> uris, labels;
    const auto pset = world->uri ("http://lv2plug.in/ns/ext/presets#Preset");
    auto* related = lilv_plugin_get_related (plugin, pset.get());

    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        lilv_world_load_resource (world->world, preset);
        uris.insert (lilv_node_as_uri (preset));
        labels.insert (world->object (lilv_node_as_uri (preset), "http://www.w3.org/2000/01/rdf-schema#label"));
    }

    lilv_nodes_free (related);

    std::set<std::string> expectedUris { std::string (pluginUri) + ":preset1" }, expectedLabels { "" };

    for (const auto& preset : glazewheel::factoryPresets)
    {
        expectedUris.insert (presetUriOf (preset));
        expectedLabels.insert (preset.name);
    }

    EXPECT_EQ (uris, expectedUris);
    EXPECT_EQ (labels, expectedLabels);

    for (const auto& preset : glazewheel::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        auto instance = makeInstance();
        instance->enabled = 0.0f;
        ASSERT_TRUE (instance->restorePreset (presetUriOf (preset)));
        EXPECT_EQ (instance->enabled, 0.0f) << "a preset holds no port values";

        // The state document that the VST3 preset's component state begins with, byte for byte,
        // holding each value on its grid point as the plug-in's float (rate 0.18 as 0.1799999922513962).
        const auto text = instance->save().at (stateKey()).value;
        const auto blob = lv2host::fromJuceBase64 (std::string (text.begin(), text.end() - 1));
        ASSERT_TRUE (blob);
        EXPECT_EQ (*blob, blobOf (vst3PresetStateOf (preset)));
        const std::string document (blob->begin() + 8, blob->end() - 1);

        for (size_t i = 0; i < glazewheel::numParameters; ++i)
            EXPECT_NEAR (valueIn (document, glazewheel::parameterTable[i].id).value_or (NAN), preset.values[i], 1.0e-5) << glazewheel::parameterTable[i].id;

        Programme programme { preset.name, std::nullopt, std::nullopt, false, { 512, 100 } };
        programme.preset = &preset;
        auto fresh = makeInstance();
        const auto differs = firstDifference (renderLv2 (*fresh, programme), renderVst3 (programme));
        EXPECT_EQ (differs, -1) << "first differing sample (interleaved) at " << differs;
    }
}

//==============================================================================
/*  LV2 hosts deactivate and activate an instance to start it afresh: the delay line, the LFO and
    the smoothers start again, just as in a new instance whose state was restored before activation. */
TEST_F (Lv2Test, ReactivationStartsAfresh)
{
    const auto settings = lv2StateFor (blobOf (vst3StateFor ({ 2.5f, 100.0f, 90.0f, 100.0f })));
    auto used = makeInstance();
    ASSERT_EQ (used->restore (settings), LV2_STATE_SUCCESS);
    used->activate();
    auto loud = noise (48000, 3);
    used->process (loud, 512);
    used->deactivate();
    used->activate();

    auto fresh = makeInstance();
    ASSERT_EQ (fresh->restore (settings), LV2_STATE_SUCCESS);
    fresh->activate();

    auto afterReuse = noise (24000, 4), afterFresh = afterReuse;
    used->process (afterReuse, 512);
    fresh->process (afterFresh, 512);
    EXPECT_EQ (firstDifference (afterReuse, afterFresh), -1);
    used->deactivate();
    fresh->deactivate();
}

/*  Debian's Audacity 3.2 states its maximum block length as an atom:Int 8 bytes long, which the
    plug-in takes as the 64-bit integer it is; Debian's lv2file states it without the feature that
    promises it, and the length alone is enough. Either way it renders as it renders anywhere. A
    host that states no length gets no instance, and nothing worse. */
TEST_F (Lv2Test, TakesTheBlockLengthAsEachHostStatesIt)
{
    auto instance = makeInstance();
    instance->activate();
    sendToLv2 (*instance, someSettings);
    const auto input = noise (9000);
    auto reference = input;
    instance->process (reference, maxBlock);
    instance->deactivate();

    for (const auto form : { lv2host::BlockLengthForm::audacity, lv2host::BlockLengthForm::optionOnly })
    {
        SCOPED_TRACE (form == lv2host::BlockLengthForm::audacity ? "Audacity's form" : "lv2file's form");
        Instance host (*world, *urids, plugin, sampleRate, maxBlock, form);
        ASSERT_TRUE (host.isValid());
        host.activate();
        sendToLv2 (host, someSettings);
        auto output = input;
        host.process (output, maxBlock);
        EXPECT_EQ (firstDifference (output, reference), -1);
        host.deactivate();
    }

    EXPECT_FALSE (Instance (*world, *urids, plugin, sampleRate, maxBlock, lv2host::BlockLengthForm::unstated).isValid());
}

TEST_F (Lv2Test, RunAllocatesNothing)
{
#if ! GLAZEWHEEL_COUNT_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator is in place; heap calls are not counted";
#else
    auto instance = makeInstance();
    instance->activate();
    const auto input = noise ((int) maxBlock);

    for (size_t ch = 0; ch < 2; ++ch)
        std::copy (input[ch].begin(), input[ch].end(), instance->input[ch]);

    const std::uint32_t blockSizes[] { 512, 1, 333, 4096, 64, 480 };
    size_t heapCalls = 0;

    for (int block = 0; block < 120; ++block)
    {
        // Messages are forged beforehand, as a real-time host prepares them.
        if (block % 3 == 0)
            sendToLv2 (*instance, { 0.05f + 0.04f * (float) block, (float) (block % 100), (float) (block % 180) - 90.0f, 100.0f - (float) (block % 100) });

        instance->enabled = block % 20 < 15 ? 1.0f : 0.0f;
        heapCalls += allocations::countDuring ([&]
                                               { instance->run (blockSizes[block % 6]); });
    }

    EXPECT_EQ (heapCalls, 0u);
    EXPECT_TRUE (std::any_of (instance->output[0], instance->output[0] + 64, [] (float s)
                              { return s != 0.0f; }));
    instance->deactivate();
#endif
}

} // namespace

int main (int argc, char** argv)
{
    // As hosts do: the plug-ins' threads use Xlib too.
    XInitThreads();
    testing::InitGoogleTest (&argc, argv);

    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s path/to/Glazewheel.lv2 path/to/the/VST3/module path/to/factory-presets\n", argv[0]);
        return 2;
    }

    bundlePath = std::filesystem::path (argv[1]).lexically_normal().string();

    if (bundlePath.size() > 1 && bundlePath.back() == '/')
        bundlePath.pop_back();

    vst3Binary = argv[2];
    factoryFolder = argv[3];
    return RUN_ALL_TESTS();
}
