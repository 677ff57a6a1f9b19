#pragma once

// A small LV2 host on lilv, the library Ardour and most Linux hosts use, for the LV2 bundle's
// tests and the LV2 preset writer (tools/presets/): it finds the built bundle as a host does,
// instantiates the plug-in with the features a host gives, drives its ports and atom messages, and
// saves and restores its state through the plug-in's state interface and through lilv's own state
// handling. It knows nothing of JUCE or of the plug-in's code.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2host
{

/** Owns one lilv node. */
struct NodeDeleter
{
    void operator() (LilvNode* node) const noexcept { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

/** The host's URI map, as the urid:map and urid:unmap features. Mapping allocates, so a host maps
    every URI its audio thread needs beforehand. */
class UridMap
{
public:
    UridMap();
    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature;
    LV2_URID_Unmap unmapFeature;

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<const std::string*> uris; // by URID - 1
};

/** A lilv world that sees the LV2 bundles in the given folders (and nothing from LV2_PATH). */
class World
{
public:
    explicit World (const std::string& lv2Path);
    ~World();
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    Node uri (const std::string& text) const;
    const LilvPlugin* plugin (const std::string& uri) const;

    /** Every object of subject's predicate, as text (URIs and literals alike). */
    std::vector<std::string> objects (const LilvNode* subject, const std::string& predicate) const;

    /** The one object of subject's predicate as text; empty if there is none. */
    std::string object (const std::string& subject, const std::string& predicate) const;

    LilvWorld* const world;
};

/** One property that the plug-in stored or a host hands back: its value's bytes and type. */
struct StateProperty
{
    std::string type;
    std::vector<std::uint8_t> value;
    std::uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

    bool operator== (const StateProperty& other) const { return type == other.type && value == other.value && flags == other.flags; }
    bool operator!= (const StateProperty& other) const { return ! operator== (other); }
};
using StateProperties = std::map<std::string, StateProperty>;

/** How a host states its maximum block length: as LV2 says, an atom:Int of 4 bytes with the
    bufsz:boundedBlockLength feature that promises it; as Debian's Audacity 3.2 does, an atom:Int
    8 bytes long that holds a 64-bit integer; as Debian's lv2file does, the option without the
    feature; not at all, with neither; or as lilv's lv2apply does, with no feature at all (no URI
    map and no options either, so that the instance can save no state). */
enum class BlockLengthForm
{
    int32,
    audacity,
    optionOnly,
    unstated,
    noFeatureAtAll
};

/** Whether a host connects the control atom ports, or, as hosts that handle only audio and
    control ports do, leaves them unconnected. */
enum class AtomPorts
{
    connected,
    unconnected
};

/** One stereo instance, its ports connected to buffers of the host's: two audio inputs and
    outputs of maxBlock samples, the control atom ports (unless left unconnected), latency,
    free-wheeling and enabled, and every other control input, each set to its default. */
class Instance
{
public:
    Instance (World& world, UridMap& urids, const LilvPlugin* plugin, double sampleRate, std::uint32_t maxBlock,
              BlockLengthForm form = BlockLengthForm::int32, AtomPorts atomPorts = AtomPorts::connected);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool isValid() const noexcept { return instance != nullptr; }

    /** The plug-in's handle of the instance, which a UI gets through instance-access. */
    void* handle() const noexcept { return lilv_instance_get_handle (instance); }

    void activate();
    void deactivate();

    /** Connects the other control inputs to their values, or disconnects them (connects them to
        no buffer), as a host may before it restores a state. They are connected from the start. */
    void connectControls (bool connected);

    /** Queues a patch:Set of the parameter (by its ID, in its own units) for the next run. */
    void setParameter (const std::string& id, float value);

    /** Runs one block of numSamples from the input buffers into the outputs, delivering the
        queued messages; allocates nothing on the host's side. */
    void run (std::uint32_t numSamples);

    /** Runs channels (one vector each, as long as each other) through in blocks of blockSize,
        replacing them with the output. */
    void process (std::vector<std::vector<float>>& channels, std::uint32_t blockSize);

    /** The properties the plug-in stores through its state interface. */
    StateProperties save();

    /** Hands the plug-in the given properties through its state interface. */
    LV2_State_Status restore (const StateProperties& properties);

    /** Which of the input ports' values lilv's state holds beside the plug-in's own state: those
        a session stores (every control input: the bypass switch, `enabled`, free-wheeling and
        the other controls), those of the other controls alone, as a preset holds them, which
        leaves the bypass to the host, or none. */
    enum class PortValues
    {
        stored,
        controls,
        none
    };

    /** The plug-in's state as lilv saves it for a host, serialised to Turtle with the given URI
        and label, and restored from that text into this instance (with any port values in it). */
    std::string saveLilvState (const std::string& uri = "urn:glazewheel:test-state", const std::string& label = {},
                               PortValues ports = PortValues::stored);
    bool restoreLilvState (const std::string& turtle);

    /** Restores a preset that lilv finds in the world by its URI, as a host applies one. */
    bool restorePreset (const std::string& presetUri);

    float* input[2];
    float* output[2];
    float enabled = 1.0f, freeWheeling = 0.0f, latency = 0.0f;

    /** The other control inputs' values by their symbols, each connected to its port. */
    std::map<std::string, float> controls;

private:
    float* inputValue (const char* symbol) noexcept;
    static const void* portValue (const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type);
    static void setPortValue (const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t type);
    bool restoreAndFree (LilvState* state);
    void clearSequence();

    World& world;
    UridMap& urids;
    const LilvPlugin* plugin;
    std::vector<std::vector<float>> audio;
    std::vector<std::uint64_t> inBuffer, outBuffer; // atom sequences, 64-bit aligned
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequenceFrame;
    std::int32_t maxBlockLength;
    std::int64_t maxBlockLength64;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature, unmapFeature, optionsFeature, boundedFeature;
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    PortValues portValuesSaved = PortValues::stored;
    LV2_URID atomChunk, atomFloat, atomString, patchSet, patchProperty, patchValue;
};

} // namespace lv2host
