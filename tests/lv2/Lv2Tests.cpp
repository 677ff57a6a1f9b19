/*
    The LV2 bundle as a Linux host meets it, through lilv: found by its URI with its identity and
    class, its ports (the parameters as control ports), its output compared sample for sample
    with the VST3 module's (loaded through the project's VST3 test host) for the same input and
    settings, whether the host sets the ports, restores a state, moves a port or the bypass while
    it runs, or connects no atom port; its state saved and restored (foreign and damaged state
    ignored), reactivation, hosts that state the block length in their own ways or give no
    feature at all, runs that allocate nothing while the ports move, its factory presets (their
    port values and states, each against its table row and the VST3 preset file of that name), and
    its editor, which writes the ports it changes through the UI's write function.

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
#include "support/ParameterFacts.h"
#include "support/SameBits.h"
#include "support/StateBytes.h"
#include "support/WhiteNoise.h"

#include <public.sdk/source/vst/vstpresetfile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <thread>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "support/XErrors.h" // after GoogleTest, whose names Xlib's macros would replace
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{

using lv2host::Instance;
using lv2host::StateProperties;

std::string bundlePath, vst3Binary, factoryFolder;

constexpr const char* pluginUri = "https://quillfen.invalid/plugins/glazewheel";
constexpr const char* lv2 = "http://lv2plug.in/ns/lv2core#";
constexpr double sampleRate = 48000.0;
constexpr std::uint32_t maxBlock = 4096;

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

    std::unique_ptr<Instance> makeInstance (lv2host::AtomPorts atomPorts = lv2host::AtomPorts::connected)
    {
        auto instance = std::make_unique<Instance> (*world, *urids, plugin, sampleRate, maxBlock, lv2host::BlockLengthForm::int32, atomPorts);
        EXPECT_TRUE (instance->isValid());
        return instance;
    }
};

//==============================================================================
/*  Settings in the parameters' own units, on their 0.01 grid, and the same settings as a VST3 host
    sends them: normalised through each range's skew, ((v - min) / (max - min))^skew. */
using Settings = std::array<float, glazewheel::numParameters>;

constexpr Settings someSettings { 1.83f, 80.0f, 72.0f, 35.0f };

/** Sets the parameters' control ports, as a host sets its controls between runs. */
void setPorts (Instance& instance, const Settings& settings)
{
    for (size_t i = 0; i < settings.size(); ++i)
        instance.controls.at (support::parameters[i].id) = settings[i];
}

Settings portsOf (Instance& instance)
{
    Settings settings {};

    for (size_t i = 0; i < settings.size(); ++i)
        settings[i] = instance.controls.at (support::parameters[i].id);

    return settings;
}

void addToVst3 (host::ParameterChanges& changes, const Settings& settings)
{
    for (size_t i = 0; i < settings.size(); ++i)
    {
        const auto& facts = support::parameters[i];
        const auto normalised = std::pow (((double) settings[i] - facts.minimum) / ((double) facts.maximum - facts.minimum), (double) facts.skew);
        changes.add (facts.vst3Id, 0, normalised);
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
/*  One programme for both formats: the same input in the same blocks, the VST3 given its settings
    before activation (a restored state) and the LV2 as a host gives them (on its ports before
    activation or between activation and the first run, or in a state restored before or after activation while the
    ports stay at their defaults, as in a session saved before the parameters were ports), a
    change of every setting half way through (the LV2's ports, the VST3's parameters at the same
    sample), and the bypass on from the start or for a stretch in the middle. */
struct Programme
{
    enum class Given
    {
        ports,
        portsBeforeActivation,
        stateBeforeActivation,
        stateAfterActivation
    };

    const char* name;
    std::optional<Settings> settings;
    Given given;
    bool bypassed;
    std::vector<std::uint32_t> blockSizes;
    const glazewheel::FactoryPreset* preset = nullptr; // applied before activation: the LV2 preset, the VST3 file
    int bypassFrom = -1, bypassUntil = -1;             // blocks of a stretch of bypass
};

constexpr int programmeBlocks = 60;
constexpr Settings midwaySettings { 0.25f, 80.0f, 72.0f, 35.0f };

bool bypassedAt (const Programme& programme, int block)
{
    return programme.bypassed || (block >= programme.bypassFrom && block < programme.bypassUntil);
}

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

    if (programme.settings)
    {
        EXPECT_EQ (instance.loadState (vst3StateFor (*programme.settings)), Steinberg::kResultOk);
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

        if (bypassedAt (programme, b) != (b > 0 && bypassedAt (programme, b - 1)))
            changes.add (support::bypassVst3Id, 0, bypassedAt (programme, b) ? 1.0 : 0.0);

        if (b == programmeBlocks / 2)
            addToVst3 (changes, midwaySettings);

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
    const auto restore = [&]
    {
        EXPECT_EQ (instance.restore (lv2StateFor (blobOf (vst3StateFor (*programme.settings)))), LV2_STATE_SUCCESS);
    };

    if (programme.settings && programme.given == Programme::Given::stateBeforeActivation)
        restore();

    if (programme.preset != nullptr)
    {
        EXPECT_TRUE (instance.restorePreset (presetUriOf (*programme.preset)));
    }

    if (programme.settings && programme.given == Programme::Given::portsBeforeActivation)
        setPorts (instance, *programme.settings);

    instance.activate();

    if (programme.settings && programme.given == Programme::Given::stateAfterActivation)
        restore();

    if (programme.settings && programme.given == Programme::Given::ports)
        setPorts (instance, *programme.settings);

    auto audio = inputFor (programme);
    size_t at = 0;

    for (int b = 0; b < programmeBlocks; ++b)
    {
        const auto size = programme.blockSizes[(size_t) b % programme.blockSizes.size()];
        instance.enabled = bypassedAt (programme, b) ? 0.0f : 1.0f;

        if (b == programmeBlocks / 2)
            setPorts (instance, midwaySettings);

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

    // Quillfen has neither a homepage nor an e-mail address, and the data gives none (an empty
    // one would read as the data file's own address).
    lv2host::Node homepage (lilv_plugin_get_author_homepage (plugin)), email (lilv_plugin_get_author_email (plugin));
    EXPECT_EQ (homepage, nullptr) << lilv_node_as_string (homepage.get());
    EXPECT_EQ (email, nullptr) << lilv_node_as_string (email.get());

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
    // It requires nothing of a host, so that hosts with few features or none run it
    // (TakesWhatEachHostGives); the maximum block length is an option it reads where it is given.
    EXPECT_EQ (uriList (lilv_plugin_get_required_features (plugin)), std::vector<std::string>());
    EXPECT_EQ (uriList (lilv_plugin_get_optional_features (plugin)),
               (std::vector<std::string> { "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength", "http://lv2plug.in/ns/ext/options#options",
                                           "http://lv2plug.in/ns/ext/urid#map", "http://lv2plug.in/ns/lv2core#hardRTCapable" }));
    EXPECT_EQ (world->objects (world->uri (pluginUri).get(), "http://lv2plug.in/ns/ext/options#requiredOption"), std::vector<std::string>());
    EXPECT_EQ (world->objects (world->uri (pluginUri).get(), "http://lv2plug.in/ns/ext/options#supportedOption"),
               (std::vector<std::string> { "http://lv2plug.in/ns/ext/buf-size#maxBlockLength" }));
    EXPECT_EQ (uriList (lilv_plugin_get_extension_data (plugin)), (std::vector<std::string> { "http://lv2plug.in/ns/ext/state#interface" }));

    auto* uis = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_TRUE (lilv_ui_is_a (ui, world->uri ("http://lv2plug.in/ns/extensions/ui#X11UI").get()));
    lilv_world_load_resource (world->world, lilv_ui_get_uri (ui));
    EXPECT_EQ (world->objects (lilv_ui_get_uri (ui), std::string (lv2) + "optionalFeature"),
               (std::vector<std::string> { "http://lv2plug.in/ns/ext/options#options", "http://lv2plug.in/ns/extensions/ui#noUserResize",
                                           "http://lv2plug.in/ns/extensions/ui#touch" }));
    lilv_uis_free (uis);
}

/*  The ports in their order: stereo audio, the two control atom ports (which a host may leave
    unconnected), JUCE's latency, free-wheeling and bypass ports, then the four parameters as
    control ports in the parameter table's order, with the table's names, ranges, defaults and
    LV2's units. No parameter is a patch parameter as well, which a host would show twice. */
TEST_F (Lv2Test, PortsAreStereoAudioTheControlMessagesBypassAndTheParameters)
{
    struct PortFacts
    {
        const char* symbol;
        std::vector<std::string> types;
        const char* designation;
        bool optional;
    };

    const std::string atom = "http://lv2plug.in/ns/ext/atom#AtomPort", audio = std::string (lv2) + "AudioPort",
                      control = std::string (lv2) + "ControlPort", in = std::string (lv2) + "InputPort", out = std::string (lv2) + "OutputPort";
    const std::string groups = "http://lv2plug.in/ns/ext/port-groups#";
    const PortFacts expected[] {
        { "audio_in_1", { audio, in }, "left", false },
        { "audio_in_2", { audio, in }, "right", false },
        { "audio_out_1", { audio, out }, "left", false },
        { "audio_out_2", { audio, out }, "right", false },
        { "in", { atom, in }, "control", true },
        { "out", { atom, out }, "control", true },
        { "latency", { control, out }, "latency", true },
        { "freeWheeling", { control, in }, "freeWheeling", true },
        { "enabled", { control, in }, "enabled", true },
        { "rate", { control, in }, nullptr, false },
        { "depth", { control, in }, nullptr, false },
        { "feedback", { control, in }, nullptr, false },
        { "mix", { control, in }, nullptr, false },
    };

    ASSERT_EQ (lilv_plugin_get_num_ports (plugin), std::size (expected));
    const auto connectionOptional = world->uri (std::string (lv2) + "connectionOptional");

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

        const auto designations = world->objects (lilv_port_get_node (plugin, port), std::string (lv2) + "designation");

        if (facts.designation == nullptr)
            EXPECT_EQ (designations, std::vector<std::string>()) << facts.symbol;
        else
            EXPECT_EQ (designations, (std::vector<std::string> { (index < 4 ? groups : std::string (lv2)) + facts.designation })) << facts.symbol;

        EXPECT_EQ (lilv_port_has_property (plugin, port, connectionOptional.get()), facts.optional) << facts.symbol;
    }

    const auto range = [&] (const LilvPort* port)
    {
        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        const std::array<float, 3> values { lilv_node_as_float (defaultValue), lilv_node_as_float (minimum), lilv_node_as_float (maximum) };
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);
        return values;
    };

    // Bypass as JUCE exposes it: an "enabled" switch, on by default.
    const auto* enabled = lilv_plugin_get_port_by_index (plugin, 8);
    EXPECT_EQ (range (enabled), (std::array<float, 3> { 1.0f, 0.0f, 1.0f }));
    EXPECT_TRUE (lilv_port_has_property (plugin, enabled, world->uri (std::string (lv2) + "toggled").get()));

    // From the plug-in's documented parameter table: each port has the parameter's name less its
    // unit, which is LV2's hertz or per cent.
    const char* names[] { "Rate", "Depth", "Feedback", "Mix" };
    const char* units[] { "hz", "pc", "pc", "pc" };

    for (uint32_t i = 0; i < support::parameters.size(); ++i)
    {
        const auto& facts = support::parameters[i];
        const auto* port = lilv_plugin_get_port_by_index (plugin, 9 + i);
        lv2host::Node portName (lilv_port_get_name (plugin, port));
        EXPECT_STREQ (lilv_node_as_string (portName.get()), names[i]);
        EXPECT_EQ (std::string (facts.name), std::string (names[i]) + (i == 0 ? " (Hz)" : " (%)"));
        EXPECT_EQ (range (port), (std::array<float, 3> { facts.defaultValue, facts.minimum, facts.maximum })) << facts.id;
        EXPECT_EQ (world->objects (lilv_port_get_node (plugin, port), "http://lv2plug.in/ns/extensions/units#unit"),
                   (std::vector<std::string> { std::string ("http://lv2plug.in/ns/extensions/units#") + units[i] }))
            << facts.id;
        EXPECT_EQ (world->objects (world->uri (std::string (pluginUri) + ":" + facts.id).get(), "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"),
                   std::vector<std::string>())
            << facts.id << " is described as something besides its port";
    }

    const auto plugNode = world->uri (pluginUri);
    EXPECT_EQ (world->objects (plugNode.get(), "http://lv2plug.in/ns/ext/patch#writable"), std::vector<std::string>());
    EXPECT_EQ (world->objects (plugNode.get(), "http://lv2plug.in/ns/ext/patch#readable"), std::vector<std::string>());
}

//==============================================================================
TEST_F (Lv2Test, RendersWhatTheVst3ModuleRenders)
{
    ASSERT_TRUE (Vst3Reference::get().factory) << Vst3Reference::get().module.error();

    using Given = Programme::Given;
    const std::vector<std::uint32_t> oddBlocks { 512, 1, 333, 4096, 64, 480 };
    Programme programmes[] {
        { "at the defaults", std::nullopt, Given::ports, false, { 512 } },
        { "the ports set after activation, before the first run (no glide from the defaults)", someSettings, Given::ports, false, oddBlocks },
        { "the ports set before activation", someSettings, Given::portsBeforeActivation, false, { 4096, 17 } },
        { "a state restored before activation, the ports at their defaults", someSettings, Given::stateBeforeActivation, false, oddBlocks },
        { "a state restored after activation, before the first run", someSettings, Given::stateAfterActivation, false, { 480, 1 } },
        { "bypassed", someSettings, Given::ports, false, { 256 }, nullptr, 0, programmeBlocks },
        { "bypassed for a stretch", someSettings, Given::ports, false, { 256, 100 }, nullptr, 20, 40 },
    };

    for (const auto& programme : programmes)
    {
        SCOPED_TRACE (programme.name);

        for (const auto atomPorts : { lv2host::AtomPorts::connected, lv2host::AtomPorts::unconnected })
        {
            SCOPED_TRACE (atomPorts == lv2host::AtomPorts::connected ? "atom ports connected" : "atom ports unconnected");
            auto instance = makeInstance (atomPorts);
            const auto lv2Output = renderLv2 (*instance, programme);
            const auto vst3Output = renderVst3 (programme);
            const auto differs = firstDifference (lv2Output, vst3Output);
            EXPECT_EQ (differs, -1) << "first differing sample (interleaved) at " << differs << " of " << 2 * lv2Output.front().size();

            const auto passedUnchanged = firstDifference (lv2Output, inputFor (programme)) == -1;
            EXPECT_EQ (passedUnchanged, programme.bypassFrom == 0);
        }
    }
}

/** The state blob that an LV2 instance saves (its atom:String, less the terminating zero,
    decoded), or none. */
std::optional<support::Bytes> savedBlobOf (Instance& instance)
{
    const auto saved = instance.save();
    const auto property = saved.find (stateKey());

    if (property == saved.end() || property->second.value.empty())
        return {};

    return lv2host::fromJuceBase64 (std::string (property->second.value.begin(), property->second.value.end() - 1));
}

/** The XML text of a state blob, between its 8-byte header and its terminating zero. */
std::string documentIn (const support::Bytes& blob)
{
    return blob.size() > 9 ? std::string (blob.begin() + 8, blob.end() - 1) : std::string();
}

/** The state document that an LV2 instance saves, or none. */
std::string documentOf (Instance& instance)
{
    const auto blob = savedBlobOf (instance);
    return blob ? documentIn (*blob) : std::string();
}

/** The four values that a state document gives the parameters, as the floats they hold. */
Settings settingsIn (const std::string& document)
{
    Settings settings {};

    for (size_t i = 0; i < glazewheel::numParameters; ++i)
        settings[i] = valueIn (document, glazewheel::parameterTable[i].id).value_or (NAN);

    return settings;
}

/*  The values the ports hold at the first run after activation are the starting values, as a
    VST3's set before activation are; a port the host moves later glides in over 25 ms, as a VST3
    parameter does. Each renders, sample for sample, what the reference model renders when it
    starts at the settings, or at the defaults with the settings as its targets from the second
    block on, the values being the floats the plug-in holds (read from the states that it saves). */
TEST_F (Lv2Test, PortsAtTheFirstRunStartThereAndLaterOnesGlide)
{
    ASSERT_TRUE (Vst3Reference::get().factory) << Vst3Reference::get().module.error();
    constexpr size_t blockSize = 512, numBlocks = 20;
    const auto input = noise ((int) (blockSize * numBlocks));

    // The LV2, its ports set before the run of the given block.
    Settings defaults {}, lv2Settings {};
    const auto renderSetBefore = [&] (size_t setAt)
    {
        auto instance = makeInstance();
        defaults = settingsIn (documentOf (*instance));
        instance->activate();
        auto output = input;

        for (size_t b = 0; b < numBlocks; ++b)
        {
            if (b == setAt)
                setPorts (*instance, someSettings);

            for (size_t ch = 0; ch < 2; ++ch)
                std::copy_n (output[ch].data() + b * blockSize, blockSize, instance->input[ch]);

            instance->run ((std::uint32_t) blockSize);

            for (size_t ch = 0; ch < 2; ++ch)
                std::copy_n (instance->output[ch], blockSize, output[ch].data() + b * blockSize);
        }

        lv2Settings = settingsIn (documentOf (*instance));
        instance->deactivate();
        return output;
    };
    const auto setFirst = renderSetBefore (0), setSecond = renderSetBefore (1);

    // The VST3: the settings restored before activation.
    auto& reference = Vst3Reference::get();
    const auto state = vst3StateFor (someSettings);
    const auto blob = blobOf (state);
    const auto vst3Settings = settingsIn (documentIn (blob));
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

    // The model, from the values it starts at, towards the settings from the block given on.
    const auto modelled = [&] (const Settings& start, const Settings& targets, size_t targetsFrom)
    {
        model::Flanger flanger;
        flanger.prepare (sampleRate, start);
        auto audio = input;

        for (size_t b = 0; b < numBlocks; ++b)
        {
            float* channels[] { audio[0].data() + b * blockSize, audio[1].data() + b * blockSize };
            flanger.process (channels, 2, (int) blockSize, b >= targetsFrom ? targets : start);
        }

        return audio;
    };

    for (size_t i = 0; i < glazewheel::numParameters; ++i)
    {
        EXPECT_EQ (lv2Settings[i], vst3Settings[i]) << glazewheel::parameterTable[i].id;
        EXPECT_NEAR (lv2Settings[i], someSettings[i], 1.0e-5) << glazewheel::parameterTable[i].id;
        EXPECT_NE (defaults[i], lv2Settings[i]) << glazewheel::parameterTable[i].id << ": the settings must differ from the defaults";
    }

    const auto starting = modelled (vst3Settings, vst3Settings, 0), gliding = modelled (defaults, lv2Settings, 1);
    EXPECT_EQ (firstDifference (vst3Output, starting), -1) << "the VST3 starts at its settings";
    EXPECT_EQ (firstDifference (setFirst, starting), -1) << "the LV2 starts at the ports' values of its first run";
    EXPECT_EQ (firstDifference (setSecond, gliding), -1) << "the LV2 glides to the ports' values of its second run";
    EXPECT_EQ (firstDifference (gliding, starting), 0) << "a start at the defaults shows from the first sample";
}

//==============================================================================
TEST_F (Lv2Test, SavesTheVst3StateDocumentAndRestoresItsValues)
{
    // The LV2 stores the state blob that the VST3 module's component state begins with.
    auto instance = makeInstance();
    instance->activate();
    setPorts (*instance, someSettings);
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

    const auto document = documentIn (*blob);

    // Each on its grid point of 0.01, as a float: rate 1.83 is stored as 1.829999923706055.
    for (size_t i = 0; i < glazewheel::numParameters; ++i)
        EXPECT_NEAR (valueIn (document, support::parameters[i].id).value_or (NAN), someSettings[i], 1.0e-6) << document;

    // Through lilv's state, as a host saves it in a session and loads it into a new instance,
    // with the ports' values: the parameters' and the bypass switch's.
    instance->enabled = 0.0f;
    const auto turtle = instance->saveLilvState();
    ASSERT_NE (turtle.find ("StateString"), std::string::npos) << turtle;
    instance->deactivate();

    auto restored = makeInstance();
    ASSERT_TRUE (restored->restoreLilvState (turtle));
    EXPECT_EQ (restored->save().at (stateKey()).value, property.value);
    EXPECT_EQ (restored->enabled, 0.0f);
    EXPECT_EQ (portsOf (*restored), someSettings);
}

/*  A session saved before the parameters were ports holds their values in the state alone, and
    a host gives the ports their defaults: the state's values stay, through runs and a
    reactivation, until the host moves a port, which then takes over that parameter alone; also
    where the host restores the state before it connects the ports. Such a host (lv2file) may set
    a port after the restore, before it connects it: a value that is not the port's default is
    the host's, and is taken. */
TEST_F (Lv2Test, ARestoredStateKeepsItsValuesUntilTheHostMovesAPort)
{
    const auto state = lv2StateFor (blobOf (vst3StateFor (someSettings)));
    const auto expectValues = [&] (Instance& instance, const Settings& expected, const char* when)
    {
        const auto document = documentOf (instance);

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (valueIn (document, support::parameters[i].id).value_or (NAN), expected[i], 1.0e-5) << when << ": " << support::parameters[i].id;
    };

    for (const auto restoredBeforeConnecting : { false, true })
    {
        SCOPED_TRACE (restoredBeforeConnecting ? "restored as the instance was made" : "restored with the ports connected");
        auto instance = makeInstance();

        if (restoredBeforeConnecting)
            instance->connectControls (false);

        ASSERT_EQ (instance->restore (state), LV2_STATE_SUCCESS);
        instance->connectControls (true);
        instance->activate();
        instance->run (64);
        expectValues (*instance, someSettings, "after the first run");

        instance->deactivate();
        instance->activate();
        instance->run (64);
        expectValues (*instance, someSettings, "after reactivation");

        instance->controls.at ("mix") = 90.0f;
        instance->run (64);
        expectValues (*instance, { someSettings[0], someSettings[1], someSettings[2], 90.0f }, "after the host moved the mix");
        instance->deactivate();
    }

    auto instance = makeInstance();
    instance->connectControls (false);
    ASSERT_EQ (instance->restore (state), LV2_STATE_SUCCESS);
    instance->controls.at ("depth") = 20.0f;
    instance->connectControls (true);
    instance->activate();
    instance->run (64);
    expectValues (*instance, { someSettings[0], 20.0f, someSettings[2], someSettings[3] }, "a port set after the restore, before it was connected");
    instance->deactivate();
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
        setPorts (*instance, someSettings);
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

/*  A port the host sets to a value outside its range takes the nearest end of the range, one off
    the 0.01 grid the nearest grid point, and one that is no number leaves the parameter as it
    was, as the VST3's parameters do. */
TEST_F (Lv2Test, PortValuesAreClampedSnappedAndNotANumberIgnored)
{
    struct Case
    {
        const char* name;
        float mix, expected;
    };

    const Case cases[] {
        { "below the range", -20.0f, 0.0f },
        { "above the range", 250.0f, 100.0f },
        { "between grid points", 37.126f, 37.13f },
        { "not a number", NAN, 35.0f },
        { "infinite", INFINITY, 35.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = makeInstance();
        instance->activate();
        setPorts (*instance, someSettings);
        instance->run (64);
        instance->controls.at ("mix") = c.mix;
        instance->run (64);
        const auto blob = savedBlobOf (*instance);
        ASSERT_TRUE (blob);
        EXPECT_NEAR (valueIn (documentIn (*blob), "mix").value_or (NAN), c.expected, 1.0e-5);
        instance->deactivate();
    }
}

//==============================================================================
/*  The factory presets are in the bundle, listed by their names, each under its URI, and no
    preset without a name (the VST3's unnamed programme is none). Each holds the four port values
    beside the state: applied as a host applies a preset, it sets the ports to its table row's
    values and leaves the host's bypass switch alone, and gives the state of the VST3 preset file
    of that name; it renders what the VST3 module renders with that file, sample for sample, and
    so do its port values alone, as a host that applies only port values gives them. */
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

    std::set<std::string> expectedUris, expectedLabels;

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
        instance->freeWheeling = 1.0f;
        ASSERT_TRUE (instance->restorePreset (presetUriOf (preset)));
        EXPECT_EQ (instance->enabled, 0.0f) << "a preset holds no bypass value";
        EXPECT_EQ (instance->freeWheeling, 1.0f);

        Settings values {};

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = (float) preset.values[i];

        EXPECT_EQ (portsOf (*instance), values);

        // The state document that the VST3 preset's component state begins with, byte for byte,
        // holding each value on its grid point as the plug-in's float (rate 0.18 as 0.1799999922513962).
        const auto blob = savedBlobOf (*instance);
        ASSERT_TRUE (blob);
        EXPECT_EQ (*blob, blobOf (vst3PresetStateOf (preset)));
        const auto document = documentIn (*blob);

        for (size_t i = 0; i < glazewheel::numParameters; ++i)
            EXPECT_NEAR (valueIn (document, support::parameters[i].id).value_or (NAN), preset.values[i], 1.0e-5) << support::parameters[i].id;

        Programme programme { preset.name, std::nullopt, Programme::Given::ports, false, { 512, 100 } };
        programme.preset = &preset;
        auto fresh = makeInstance();
        const auto vst3Output = renderVst3 (programme);
        const auto differs = firstDifference (renderLv2 (*fresh, programme), vst3Output);
        EXPECT_EQ (differs, -1) << "first differing sample (interleaved) at " << differs;

        Programme portsAlone { preset.name, values, Programme::Given::ports, false, { 512, 100 } };
        auto another = makeInstance();
        const auto differsAlone = firstDifference (renderLv2 (*another, portsAlone), vst3Output);
        EXPECT_EQ (differsAlone, -1) << "with the port values alone, first differing sample (interleaved) at " << differsAlone;
    }
}

//==============================================================================
/*  LV2 hosts deactivate and activate an instance to start it afresh: the delay line, the LFO and
    the smoothers start again, just as in a new instance whose state was restored before activation. */
TEST_F (Lv2Test, ReactivationStartsAfresh)
{
    const Settings settings { 2.5f, 100.0f, 90.0f, 100.0f };
    auto used = makeInstance();
    used->activate();
    setPorts (*used, settings);
    auto loud = noise (48000, 3);
    used->process (loud, 512);
    used->deactivate();
    used->activate();

    auto fresh = makeInstance();
    ASSERT_EQ (fresh->restore (lv2StateFor (blobOf (vst3StateFor (settings)))), LV2_STATE_SUCCESS);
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
    promises it, and the length alone is enough; a host may state none, and lilv's lv2apply gives
    no feature at all and connects no atom port. Each renders as it renders anywhere, blocks
    longer than the plug-in's own length (8192) included where the host states none. */
TEST_F (Lv2Test, TakesWhatEachHostGives)
{
    constexpr std::uint32_t longBlock = 10000;
    const auto input = noise (30000);
    auto reference = input;
    {
        auto instance = makeInstance();
        instance->activate();
        setPorts (*instance, someSettings);
        instance->process (reference, maxBlock);
        instance->deactivate();
    }

    struct Host
    {
        const char* name;
        lv2host::BlockLengthForm form;
        lv2host::AtomPorts atomPorts;
        std::uint32_t block;
    };

    const Host hosts[] {
        { "Audacity's form", lv2host::BlockLengthForm::audacity, lv2host::AtomPorts::connected, maxBlock },
        { "lv2file's form", lv2host::BlockLengthForm::optionOnly, lv2host::AtomPorts::connected, maxBlock },
        { "no length stated", lv2host::BlockLengthForm::unstated, lv2host::AtomPorts::connected, longBlock },
        { "lv2apply's: no feature at all", lv2host::BlockLengthForm::noFeatureAtAll, lv2host::AtomPorts::unconnected, 1 },
        { "no feature at all, long blocks", lv2host::BlockLengthForm::noFeatureAtAll, lv2host::AtomPorts::unconnected, longBlock },
    };

    for (const auto& h : hosts)
    {
        SCOPED_TRACE (h.name);
        Instance host (*world, *urids, plugin, sampleRate, longBlock, h.form, h.atomPorts);
        ASSERT_TRUE (host.isValid());
        host.activate();
        setPorts (host, someSettings);
        auto output = input;
        host.process (output, h.block);
        EXPECT_EQ (firstDifference (output, reference), -1);
        host.deactivate();
    }
}

TEST_F (Lv2Test, RunAllocatesNothingWhileThePortsMove)
{
#if ! GLAZEWHEEL_COUNT_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer's allocator is in place; heap calls are not counted";
#else
    for (const auto atomPorts : { lv2host::AtomPorts::connected, lv2host::AtomPorts::unconnected })
    {
        SCOPED_TRACE (atomPorts == lv2host::AtomPorts::connected ? "atom ports connected" : "atom ports unconnected");
        auto instance = makeInstance (atomPorts);
        const auto input = noise ((int) maxBlock);

        for (size_t ch = 0; ch < 2; ++ch)
            std::copy (input[ch].begin(), input[ch].end(), instance->input[ch]);

        const std::uint32_t blockSizes[] { 512, 1, 333, 4096, 64, 480 };
        size_t heapCalls = 0;

        for (int activation = 0; activation < 2; ++activation)
        {
            instance->activate();

            // Every port moves before every block, the first after activation included; the
            // bypass goes off and on.
            for (int block = 0; block < 120; ++block)
            {
                setPorts (*instance, { 0.05f + 0.04f * (float) block, (float) (block % 100), (float) (block % 180) - 90.0f, 100.0f - (float) (block % 100) });
                instance->enabled = block % 20 < 15 ? 1.0f : 0.0f;
                heapCalls += allocations::countDuring ([&]
                                                       { instance->run (blockSizes[block % 6]); });
            }

            instance->deactivate();
        }

        EXPECT_EQ (heapCalls, 0u);
        EXPECT_TRUE (std::any_of (instance->output[0], instance->output[0] + 64, [] (float s)
                                  { return s != 0.0f; }));
    }
#endif
}

//==============================================================================
/*  The editor as an LV2 host shows it (the UI made from the bundle's module with the instance,
    embedded in the host's window, its events handled in the host's idle calls): a drag of its
    rate knob writes the rate port through the UI's write function, inside one ui:touch gesture
    per drag, and the instance then holds the last value written; a port that the host moves, and
    a run (on the host's audio thread) takes, turns the knob and is not written back; and a port
    that shows a value the plug-in does not have, after a state restored away from the UI, is
    given the plug-in's value. */
struct UiEvents
{
    std::vector<std::pair<std::uint32_t, float>> writes;
    std::string touches;
    size_t writesAtTouchEnd = 0;
};

TEST_F (Lv2Test, TheEditorWritesThePortsItChangesAndFollowsTheHosts)
{
    const support::ToleratingXErrors toleratingXErrors { support::ignoreXError };
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "this test needs an X display";
    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 540, 370, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    auto* uis = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* uiNode = lilv_uis_get (uis, lilv_uis_begin (uis));
    auto* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (uiNode)), nullptr);
    auto* bundleOfUi = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (uiNode)), nullptr);
    const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (uiNode));
    lilv_uis_free (uis);

    auto instance = makeInstance();
    setPorts (*instance, someSettings);
    instance->activate();

    // Runs on a thread of their own, as a host's audio thread runs them.
    const auto runOnAudioThread = [&] (int blocks)
    {
        std::thread audioThread ([&]
                                 {
                                     for (int b = 0; b < blocks; ++b)
                                         instance->run (256); });
        audioThread.join();
    };
    runOnAudioThread (4);

    auto* module = dlopen (binaryPath, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    const auto descriptorOf = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (module, "lv2ui_descriptor"));
    ASSERT_NE (descriptorOf, nullptr);
    const auto* descriptor = descriptorOf (0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_EQ (std::string (descriptor->URI), uiUri);

    UiEvents events;
    LV2UI_Touch touch { &events, [] (LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed)
                        {
                            auto& e = *static_cast<UiEvents*> (handle);
                            e.touches += (grabbed ? "+" : "-") + std::to_string (port);
                            e.writesAtTouchEnd = grabbed ? e.writesAtTouchEnd : e.writes.size();
                        } };
    LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, instance->handle() };
    LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    LV2_Feature mapFeature { LV2_URID__map, &urids->mapFeature };
    LV2_Feature touchFeature { LV2_UI__touch, &touch };
    const LV2_Feature* features[] { &instanceAccess, &parentFeature, &mapFeature, &touchFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    auto* ui = descriptor->instantiate (
        descriptor, pluginUri, bundleOfUi,
        [] (LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* buffer)
        {
            float value = NAN;

            if (protocol == 0 && size == sizeof (float))
                std::memcpy (&value, buffer, sizeof (float));

            static_cast<UiEvents*> (controller)->writes.emplace_back (port, value);
        },
        &events, &widget, features);
    ASSERT_NE (ui, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    const auto pump = [&] (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            idle->idle (ui);
            XSync (display, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };
    const auto rateKnob = [&]
    {
        std::vector<unsigned long> pixels;

        // The left third of the editor's lower half, where the rate knob is.
        if (auto* image = XGetImage (display, parent, 0, 185, 180, 185, AllPlanes, ZPixmap))
        {
            for (int y = 0; y < 185; ++y)
                for (int x = 0; x < 180; ++x)
                    pixels.push_back (XGetPixel (image, x, y));

            XDestroyImage (image);
        }

        return pixels;
    };
    const auto rateHeld = [&]
    {
        return valueIn (documentOf (*instance), "rate").value_or (NAN);
    };

    pump (30);
    EXPECT_TRUE (events.writes.empty()) << "opening the editor writes no port: the host's values are the plug-in's";

    // Two drags up over the rate knob, as a user drags it.
    Window root = 0, parentOfChild = 0, editorWindow = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    XQueryTree (display, parent, &root, &parentOfChild, &children, &numChildren);
    ASSERT_GE (numChildren, 1u) << "the editor embeds a window of its own";
    editorWindow = children[0];
    XFree (children);

    Time time = 1000;

    for (const auto startX : { 78, 98 })
    {
        const auto send = [&] (int type, int step)
        {
            XEvent event {};
            auto& e = event.xbutton;
            e.type = type;
            e.send_event = True;
            e.display = display;
            e.window = editorWindow;
            e.root = DefaultRootWindow (display);
            e.time = time += 20;
            e.x = e.x_root = startX;
            e.y = e.y_root = 306 - 3 * step;
            e.same_screen = True;
            e.state = type == ButtonPress ? 0 : Button1Mask;
            e.button = Button1;
            XSendEvent (display, editorWindow, False, type == ButtonPress ? ButtonPressMask : (type == ButtonRelease ? ButtonReleaseMask : PointerMotionMask), &event);
            pump (1);
        };

        send (ButtonPress, 0);

        for (int step = 1; step <= 20; ++step)
            send (MotionNotify, step);

        send (ButtonRelease, 20);
        time += 5000;
    }

    pump (10);
    EXPECT_EQ (events.touches, "+9-9+9-9") << "one gesture per drag, on the rate port (index 9)";
    ASSERT_GE (events.writes.size(), 2u);
    EXPECT_EQ (events.writesAtTouchEnd, events.writes.size()) << "every write comes inside a gesture";

    for (const auto& [port, value] : events.writes)
        EXPECT_EQ (port, 9u) << "a write of another port than rate's";

    EXPECT_GT (events.writes.back().second, someSettings[0]) << "dragging up raises the rate";

    // The host sets its port to what the UI wrote, and the instance holds that value.
    instance->controls.at ("rate") = events.writes.back().second;
    runOnAudioThread (2);
    EXPECT_NEAR (rateHeld(), events.writes.back().second, 1.0e-5);

    // The host moves the port: a run takes it, the knob turns, and the UI writes nothing back.
    // (Painting takes its time, under a sanitizer most: up to 5 s.)
    const auto within5s = [&] (auto&& condition)
    {
        for (int i = 0; i < 500 && ! condition(); ++i)
            pump (1);

        return condition();
    };
    std::vector<unsigned long> before;
    ASSERT_TRUE (within5s ([&]
                           {
                               before = rateKnob();
                               return std::any_of (before.begin(), before.end(), [] (unsigned long p)
                                                   { return p != 0; }); }))
        << "the editor shows nothing";
    const auto writesBefore = events.writes.size();
    instance->controls.at ("rate") = 0.05f;
    runOnAudioThread (2);
    EXPECT_NEAR (rateHeld(), 0.05f, 1.0e-6);
    EXPECT_TRUE (within5s ([&]
                           { return rateKnob() != before; }))
        << "the knob did not turn";
    EXPECT_EQ (events.writes.size(), writesBefore);

    // A state restored away from the UI's thread, as a session saved before the parameters
    // were ports: the host's port still shows 0.05, which the UI hears of and corrects.
    std::thread restorer ([&]
                          { EXPECT_EQ (instance->restore (lv2StateFor (blobOf (vst3StateFor (someSettings)))), LV2_STATE_SUCCESS); });
    restorer.join();
    pump (5);
    EXPECT_EQ (events.writes.size(), writesBefore) << "a restore away from the UI's thread is not the UI's to tell";

    const float shown = 0.05f;
    descriptor->port_event (ui, 9, sizeof (float), 0, &shown);
    pump (5);
    ASSERT_EQ (events.writes.size(), writesBefore + 1);
    EXPECT_EQ (events.writes.back().first, 9u);
    EXPECT_NEAR (events.writes.back().second, someSettings[0], 1.0e-6);

    descriptor->cleanup (ui);
    instance->deactivate();
    dlclose (module);
    lilv_free (binaryPath);
    lilv_free (bundleOfUi);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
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
