// Glazewheel beside the open-source flangers that Debian packages, each run as a host runs it: the
// plug-in binary loaded, set up at 48 kHz with the plug-in's own default controls, and its process
// or run call timed on 512-frame stereo blocks of loud white noise, less the same loop without the
// call, against the two-sine floor measured in the same run. A mono plug-in runs as two instances,
// one per channel; a flanger that is not installed is skipped. It needs a display (Glazewheel's
// client starts JUCE's GUI support). Which packages it takes, how to run it and what it measured:
// docs/performance.md.

#include "ModuleSession.h"

#include <ladspa.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace
{

// Frames per call, and also the argument given to SineFloor so that the floor is timed on the same
// block size. The summary looks that result up as "SineFloor/512" and prints 512 in its heading,
// so a change here has to be made there too.
constexpr int block = 512;
// Both directories end in a slash because the loaders append the candidate's file name directly,
// giving for example "/usr/lib/ladspa/flanger_1191.so".
constexpr const char* ladspaDirectory = "/usr/lib/ladspa/";
constexpr const char* lv2Directory = "/usr/lib/lv2/";

enum class Standard
{
    ladspa,
    lv2
};

/** The flangers in Debian's plug-in packages, picked by the names and labels in their installed
    descriptors. An LV2 plug-in's label is its URI, found in the bundle named as its file. */
struct Candidate
{
    // Selects the loader in main(), and with it how file and label are read.
    Standard standard;
    const char* package;
    const char* file;
    const char* label;
};

// The array has static lifetime, which the PluginType objects rely on: they keep a reference to
// their entry, not a copy. The order here is also the order of the rows in the final table.
constexpr Candidate candidates[] = {
    { Standard::ladspa, "swh-plugins", "flanger_1191.so", "flanger" },
    { Standard::ladspa, "swh-plugins", "retro_flange_1208.so", "retroFlange" },
    { Standard::ladspa, "swh-plugins", "dj_flanger_1438.so", "djFlanger" },
    { Standard::ladspa, "swh-plugins", "giant_flange_1437.so", "giantFlange" },
    { Standard::ladspa, "tap-plugins", "tap_chorusflanger.so", "tap_chorusflanger" },
    { Standard::lv2, "calf-plugins", "calf.lv2", "http://calf.sourceforge.net/plugins/Flanger" }
};

//==============================================================================
/** A plug-in as a host sees it: its ports, and how to make, wire, run and free an instance. */
class PluginType
{
public:
    enum class PortKind
    {
        audioIn,
        audioOut,
        controlIn,
        controlOut,
        // A port that Rack leaves alone. It still takes a place in the port list, so that the
        // indices of the ports after it stay right.
        ownedByType
    };

    // A port's position in PluginType::ports is its index in the plug-in's own numbering, and Rack
    // passes that position straight to connect().
    struct Port
    {
        PortKind kind;
        std::string name;
        float value = 0.0f; // a control input's default
    };

    explicit PluginType (const Candidate& source) : candidate (source) {}
    virtual ~PluginType() = default;

    /** An instance set up at the benchmark's sample rate, or nullptr. */
    virtual void* instantiate() const = 0;
    // Rack calls this after instantiate() and before activate(). The plug-in may keep the pointer
    // and use it in each run(), so data has to outlive the instance.
    virtual void connect (void* instance, int port, float* data) const = 0;
    virtual void activate (void* instance) const = 0;
    virtual void run (void* instance, int frames) const = 0;
    // Undoes both activate() and instantiate(), so the handle is dead afterwards.
    virtual void release (void* instance) const = 0;

    int count (PortKind kind) const
    {
        return (int) std::count_if (ports.begin(), ports.end(), [kind] (const Port& p)
                                    { return p.kind == kind; });
    }

    // Audio ports alone decide this, whatever controls there are. A type that is neither mono nor
    // stereo is turned away in main(), since Rack has buffers for just two channels each way.
    bool isMono() const { return count (PortKind::audioIn) == 1 && count (PortKind::audioOut) == 1; }
    bool isStereo() const { return count (PortKind::audioIn) == 2 && count (PortKind::audioOut) == 2; }

    /** Its name in the benchmark table: package/label, or package/last part of the URI. */
    std::string benchmarkName() const
    {
        // With no slash in the label, find_last_of() gives npos, and npos + 1 wraps to 0, so the
        // whole label is kept: "swh-plugins/flanger". The URI ending in "/plugins/Flanger" becomes
        // "calf-plugins/Flanger". The result is also the key by which the reporter finds the
        // timing, so it has to be the same at registration and in the table row.
        const std::string label = candidate.label;
        return std::string (candidate.package) + "/" + label.substr (label.find_last_of ('/') + 1);
    }

    const Candidate& candidate;
    std::string name;
    std::vector<Port> ports;
};

/** The stereo block every plug-in reads and writes. */
struct StereoBlock
{
    std::vector<std::vector<float>> inputs = support::whiteNoise (2, block, 1);
    // Sized once, because the plug-ins hold raw pointers into these vectors; resizing them while a
    // Rack exists would leave those pointers dangling.
    std::vector<std::vector<float>> outputs = std::vector<std::vector<float>> (2, std::vector<float> (block));
};

/** Instances of one plug-in wired to a stereo block: one per channel for a mono plug-in, one for
    a stereo plug-in, each with its controls at their defaults. */
class Rack
{
public:
    // Makes, wires and activates the instances in turn. If one cannot be made, the constructor
    // returns with ready still false; the object is nevertheless complete, so the destructor
    // releases the instances made before it.
    Rack (const PluginType& pluginType, StereoBlock& stereo) : type (pluginType)
    {
        const auto instances = type.isMono() ? 2 : 1;
        controls.reserve ((size_t) instances);

        for (int i = 0; i < instances; ++i)
        {
            auto* instance = type.instantiate();

            if (instance == nullptr)
                return;

            handles.push_back (instance);
            // One slot per port, including those that are not controls, so that a port's index is
            // also its slot. The vector gets its full size here because the plug-in is handed
            // addresses inside it.
            auto& values = controls.emplace_back (type.ports.size(), 0.0f);
            // Instance i starts at channel i. A mono plug-in's second instance therefore reads
            // inputs[1] and writes outputs[1], while a stereo plug-in's one instance starts at 0
            // and the increments below take it on to channel 1.
            auto nextInput = (size_t) i, nextOutput = (size_t) i;

            for (size_t p = 0; p < type.ports.size(); ++p)
            {
                const auto& port = type.ports[p];
                float* data = nullptr;

                switch (port.kind)
                {
                    case PluginType::PortKind::audioIn:
                        data = stereo.inputs[nextInput++].data();
                        break;
                    case PluginType::PortKind::audioOut:
                        data = stereo.outputs[nextOutput++].data();
                        break;
                    case PluginType::PortKind::controlIn:
                        // The default has to be in place before activate() and the first run, as
                        // the plug-in reads it through the pointer.
                        values[p] = port.value;
                        data = &values[p];
                        break;
                    case PluginType::PortKind::controlOut:
                        // Meters and the like need somewhere to write, though nothing here reads
                        // the value back.
                        data = &values[p];
                        break;
                    case PluginType::PortKind::ownedByType:
                        // Goes on to the next port of the loop, not just out of the switch, so
                        // connect() is not called with a null pointer.
                        continue;
                }

                type.connect (instance, (int) p, data);
            }

            type.activate (instance);
        }

        ready = true;
    }

    ~Rack()
    {
        for (auto* instance : handles)
            type.release (instance);
    }

    // A copy would release the same handles a second time.
    Rack (const Rack&) = delete;
    Rack& operator= (const Rack&) = delete;

    bool isReady() const noexcept { return ready; }

    // One call covers a whole stereo block: two runs for a mono plug-in, one for a stereo plug-in.
    // That makes mono and stereo plug-ins comparable per stereo frame.
    void process() const
    {
        for (auto* instance : handles)
            type.run (instance, block);
    }

private:
    // A reference, so the type has to outlive the rack; for LADSPA it also keeps the plug-in's
    // code loaded.
    const PluginType& type;
    std::vector<void*> handles;
    std::vector<std::vector<float>> controls;
    bool ready = false;
};

//==============================================================================
/** The value a host gives a LADSPA control input that the user leaves alone: the default its
    hints name, rounded for an integer port; a port without one gets its lower bound, or 0. */
float ladspaDefault (const LADSPA_PortRangeHint& range)
{
    const auto hints = range.HintDescriptor;
    // With the sample-rate hint the bounds are fractions of the rate: an upper bound of 0.5
    // becomes 24000 at 48 kHz. The fixed defaults 0, 1, 100 and 440 below are taken as they are,
    // without this scale.
    const auto scale = LADSPA_IS_HINT_SAMPLE_RATE (hints) ? (float) bench::sampleRate : 1.0f;
    const auto lower = range.LowerBound * scale, upper = range.UpperBound * scale;

    // Interpolates from lower (0) to upper (1), geometrically for a logarithmic port. Halfway
    // between 100 and 10000 is 1000 on a logarithmic port, but 5050 on a linear one.
    const auto between = [&] (float towardsUpper)
    {
        return LADSPA_IS_HINT_LOGARITHMIC (hints)
                   ? std::exp (std::log (lower) * (1.0f - towardsUpper) + std::log (upper) * towardsUpper)
                   : lower * (1.0f - towardsUpper) + upper * towardsUpper;
    };

    const auto value = [&]
    {
        // The default is a multi-bit field within the hints, not a set of flags, so it is masked
        // out and compared as a whole.
        switch (hints & LADSPA_HINT_DEFAULT_MASK)
        {
            case LADSPA_HINT_DEFAULT_MINIMUM:
                return lower;
            case LADSPA_HINT_DEFAULT_LOW:
                return between (0.25f);
            case LADSPA_HINT_DEFAULT_MIDDLE:
                return between (0.5f);
            case LADSPA_HINT_DEFAULT_HIGH:
                return between (0.75f);
            case LADSPA_HINT_DEFAULT_MAXIMUM:
                return upper;
            case LADSPA_HINT_DEFAULT_0:
                return 0.0f;
            case LADSPA_HINT_DEFAULT_1:
                return 1.0f;
            case LADSPA_HINT_DEFAULT_100:
                return 100.0f;
            case LADSPA_HINT_DEFAULT_440:
                return 440.0f;
            default:
                return LADSPA_IS_HINT_BOUNDED_BELOW (hints) ? lower : 0.0f;
        }
    }();

    // Rounding comes last, after interpolation. An integer port from 0 to 10 with a low default
    // gives 2.5, which std::round takes away from zero to 3.
    return LADSPA_IS_HINT_INTEGER (hints) ? std::round (value) : value;
}

// Wraps a descriptor that lies inside the loaded library. It therefore owns the library handle,
// and with it keeps the descriptor and the functions it points to valid.
class LadspaType final : public PluginType
{
public:
    using Library = std::unique_ptr<void, int (*) (void*)>;

    LadspaType (const Candidate& source, Library lib, const LADSPA_Descriptor& descriptor)
        : PluginType (source), library (std::move (lib)), d (descriptor)
    {
        name = d.Name;

        // Adds exactly one entry per descriptor port, in order, so positions match LADSPA port
        // numbers. The names are copied into strings.
        for (unsigned long p = 0; p < d.PortCount; ++p)
        {
            const auto kind = d.PortDescriptors[p];
            const auto isInput = LADSPA_IS_PORT_INPUT (kind);

            if (LADSPA_IS_PORT_AUDIO (kind))
                ports.push_back ({ isInput ? PortKind::audioIn : PortKind::audioOut, d.PortNames[p] });
            else
                ports.push_back ({ isInput ? PortKind::controlIn : PortKind::controlOut, d.PortNames[p],
                                   isInput ? ladspaDefault (d.PortRangeHints[p]) : 0.0f });
        }
    }

    void* instantiate() const override { return d.instantiate (&d, (unsigned long) bench::sampleRate); }
    void connect (void* instance, int port, float* data) const override { d.connect_port (instance, (unsigned long) port, data); }
    void activate (void* instance) const override
    {
        // LADSPA lets a plug-in leave activate and deactivate null, so both are tested before the
        // call; instantiate, connect_port, run and cleanup are mandatory.
        if (d.activate != nullptr)
            d.activate (instance);
    }
    void run (void* instance, int frames) const override { d.run (instance, (unsigned long) frames); }

    void release (void* instance) const override
    {
        // Deactivation has to come before cleanup, which frees the instance.
        if (d.deactivate != nullptr)
            d.deactivate (instance);

        d.cleanup (instance);
    }

private:
    // Closes the library on destruction, which is why the instances have to be released before
    // their type goes.
    Library library;
    const LADSPA_Descriptor& d;
};

// Returns the type, or null with the reason in problem. On the paths that return null after a
// successful dlopen, the local handle closes the library again.
std::unique_ptr<PluginType> loadLadspa (const Candidate& candidate, std::string& problem)
{
    const auto path = std::string (ladspaDirectory) + candidate.file;
    // RTLD_NOW resolves the symbols at load, so that lazy binding does not fall into the timed
    // runs. RTLD_LOCAL keeps the libraries' symbols apart, as they all export the same entry
    // point. unique_ptr skips dlclose when the handle is null.
    LadspaType::Library library (dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL), dlclose);

    if (library == nullptr)
    {
        problem = path + " is not installed";
        return {};
    }

    const auto descriptorAt = (LADSPA_Descriptor_Function) dlsym (library.get(), "ladspa_descriptor");

    // A library may hold several plug-ins; LADSPA marks the end of the list with a null
    // descriptor. If the entry point is missing, the loop does not start and the search ends in
    // the message below.
    for (unsigned long i = 0; descriptorAt != nullptr && descriptorAt (i) != nullptr; ++i)
        if (std::strcmp (descriptorAt (i)->Label, candidate.label) == 0)
            return std::make_unique<LadspaType> (candidate, std::move (library), *descriptorAt (i));

    problem = path + " has no plug-in labelled " + candidate.label;
    return {};
}

//==============================================================================
/** lilv's view of the bundles loaded so far, and the one host feature these plug-ins may ask for:
    URID mapping. */
class Lv2Host
{
public:
    static Lv2Host& get()
    {
        // One world for the whole program. It is destroyed after main() returns, hence after the
        // Lv2Type objects that refer to plug-ins it owns.
        static Lv2Host host;
        return host;
    }

    ~Lv2Host() { lilv_world_free (world); }

    using Node = std::unique_ptr<LilvNode, void (*) (LilvNode*)>;

    Node uri (const char* text) const { return { lilv_new_uri (world, text), lilv_node_free }; }

    // Gives a URI its number: its position in uris plus one, as LV2 reserves 0 for "no URID". The
    // first URI mapped gets 1, the second 2, and asking for the first again gives 1. Entries are
    // not removed or reordered, so a number stays valid for the program's life.
    LV2_URID map (const char* text)
    {
        const auto found = std::find (uris.begin(), uris.end(), text);

        if (found != uris.end())
            return (LV2_URID) (found - uris.begin() + 1);

        uris.emplace_back (text);
        return (LV2_URID) uris.size();
    }

    LilvWorld* const world = lilv_world_new();
    // LV2 expects a null-terminated array. mapFeature is declared further down and not yet
    // initialised at this point, but just its address is taken.
    const LV2_Feature* const features[2] { &mapFeature, nullptr };

private:
    Lv2Host() = default;

    // The C callback that plug-ins get: the handle is the host's own address, stored in mapping
    // below. The host therefore has to stay at one address, which the static in get() ensures.
    static LV2_URID mapUri (LV2_URID_Map_Handle self, const char* text) { return static_cast<Lv2Host*> (self)->map (text); }

    std::vector<std::string> uris;
    LV2_URID_Map mapping { this, mapUri };
    LV2_Feature mapFeature { LV2_URID__map, &mapping };
};

// Wraps a plug-in found by lilv. The handle it gives out is an Instance, which pairs lilv's
// instance with event buffers of its own, so that two instances do not share them.
class Lv2Type final : public PluginType
{
public:
    /** An event port's buffer: an empty sequence in, room for one out. */
    struct alignas (8) EventBuffer
    {
        LV2_Atom_Sequence sequence;
        char space[8192];
    };

    // Entry e of eventPorts belongs to buffer e of an Instance; index is the plug-in's port
    // number, which is generally different.
    struct EventPort
    {
        int index;
        bool isOutput;
    };

    Lv2Type (const Candidate& source, const LilvPlugin& lilvPlugin, std::vector<EventPort> events)
        : PluginType (source), plugin (lilvPlugin), eventPorts (std::move (events))
    {
        auto& host = Lv2Host::get();
        sequenceType = host.map (LV2_ATOM__Sequence);
        chunkType = host.map (LV2_ATOM__Chunk);
    }

    void* instantiate() const override
    {
        auto* lilvInstance = lilv_plugin_instantiate (&plugin, bench::sampleRate, Lv2Host::get().features);

        if (lilvInstance == nullptr)
            return nullptr;

        // The vector has its final size from the start, as the plug-in keeps pointers to its
        // elements.
        auto* instance = new Instance { lilvInstance, std::vector<EventBuffer> (eventPorts.size()) };

        for (size_t e = 0; e < eventPorts.size(); ++e)
        {
            auto& sequence = instance->events[e].sequence;
            // An atom's size leaves out its own 8-byte header, so an empty sequence has the size
            // of its body, 8 bytes, and not 0. Input ports keep this state, as run() resets the
            // outputs alone.
            sequence.atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
            sequence.body = { 0, 0 };
            lilv_instance_connect_port (lilvInstance, (uint32_t) eventPorts[e].index, &sequence);
        }

        return instance;
    }

    void connect (void* instance, int port, float* data) const override { lilv_instance_connect_port (of (instance), (uint32_t) port, data); }
    void activate (void* instance) const override { lilv_instance_activate (of (instance)); }

    void run (void* instance, int frames) const override
    {
        // As a host does before every run: each output sequence gets the whole buffer.
        auto& events = static_cast<Instance*> (instance)->events;

        for (size_t e = 0; e < eventPorts.size(); ++e)
            if (eventPorts[e].isOutput)
                events[e].sequence.atom = { (uint32_t) (sizeof (EventBuffer) - sizeof (LV2_Atom)), chunkType };

        lilv_instance_run (of (instance), (uint32_t) frames);
    }

    void release (void* instance) const override
    {
        // The plug-in goes first and the Instance last, because the plug-in is still connected to
        // the event buffers that the Instance holds.
        lilv_instance_deactivate (of (instance));
        lilv_instance_free (of (instance));
        delete static_cast<Instance*> (instance);
    }

private:
    struct Instance
    {
        LilvInstance* lilv;
        std::vector<EventBuffer> events;
    };

    static LilvInstance* of (void* instance) { return static_cast<Instance*> (instance)->lilv; }

    // Owned by lilv's world, not by this object.
    const LilvPlugin& plugin;
    std::vector<EventPort> eventPorts;
    LV2_URID sequenceType = 0, chunkType = 0;
};

// Loads the bundle into the shared world and turns lilv's description into a port list. An
// unsupported feature or port does not end the function at once: it sets problem, the scan goes
// on, and the last reason found is the one reported.
std::unique_ptr<PluginType> loadLv2 (const Candidate& candidate, std::string& problem)
{
    auto& host = Lv2Host::get();
    // The trailing slash is part of what lilv requires of a bundle's URI.
    const auto bundle = std::string (lv2Directory) + candidate.file + "/";

    if (! std::filesystem::is_directory (bundle))
    {
        problem = bundle + " is not installed";
        return {};
    }

    const Lv2Host::Node bundleUri { lilv_new_file_uri (host.world, nullptr, bundle.c_str()), lilv_node_free };
    lilv_world_load_bundle (host.world, bundleUri.get());

    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (host.world), host.uri (candidate.label).get());

    if (plugin == nullptr)
    {
        problem = bundle + " has no plug-in " + candidate.label;
        return {};
    }

    const auto mapFeature = host.uri (LV2_URID__map);
    // URID mapping is the one feature passed to lilv_plugin_instantiate(), so a plug-in that
    // requires anything else is rejected here. Optional features are not looked at.
    auto* required = lilv_plugin_get_required_features (plugin);

    LILV_FOREACH (nodes, i, required)
    if (! lilv_node_equals (lilv_nodes_get (required, i), mapFeature.get()))
        problem = std::string ("it needs a host feature this program lacks: ") + lilv_node_as_uri (lilv_nodes_get (required, i));

    lilv_nodes_free (required);

    const auto ports = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (ports), minimums (ports);
    // lilv writes NaN where the plug-in states no value, which the choice of value below depends
    // on. The null argument leaves out the maximums.
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), nullptr, defaults.data());

    const auto audio = host.uri (LV2_CORE__AudioPort), control = host.uri (LV2_CORE__ControlPort), atom = host.uri (LV2_ATOM__AtomPort),
               input = host.uri (LV2_CORE__InputPort), optional = host.uri (LV2_CORE__connectionOptional);
    std::vector<PluginType::Port> portList;
    std::vector<Lv2Type::EventPort> events;

    // Each accepted port adds one entry to portList, whatever its kind, so positions remain LV2
    // port indices. A rejected port would break that, but then the list is discarded.
    for (uint32_t p = 0; p < ports; ++p)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, p);
        const auto isInput = lilv_port_is_a (plugin, port, input.get());
        const Lv2Host::Node portName { lilv_port_get_name (plugin, port), lilv_node_free };
        // The stated default wins, then the minimum, then 0: with no default and a minimum of 0.1,
        // the port gets 0.1.
        const auto value = ! std::isnan (defaults[p]) ? defaults[p] : ! std::isnan (minimums[p]) ? minimums[p]
                                                                                                 : 0.0f;
        using Kind = PluginType::PortKind;

        // The order of the tests matters: an audio or control port whose connection is optional is
        // still connected as such, and the optional property counts just for what remains.
        if (lilv_port_is_a (plugin, port, audio.get()))
            portList.push_back ({ isInput ? Kind::audioIn : Kind::audioOut, lilv_node_as_string (portName.get()) });
        else if (lilv_port_is_a (plugin, port, control.get()))
            portList.push_back ({ isInput ? Kind::controlIn : Kind::controlOut, lilv_node_as_string (portName.get()), value });
        else if (lilv_port_is_a (plugin, port, atom.get()) || lilv_port_has_property (plugin, port, optional.get()))
            portList.push_back ({ Kind::ownedByType, lilv_node_as_string (portName.get()) });
        else
            problem = std::string ("its port ") + lilv_node_as_string (portName.get()) + " is of a kind this program cannot connect";

        // Atom ports are listed a second time with their direction, so that Lv2Type can give them
        // buffers. Other optional ports get none.
        if (lilv_port_is_a (plugin, port, atom.get()))
            events.push_back ({ (int) p, ! isInput });
    }

    if (! problem.empty())
        return {};

    auto type = std::make_unique<Lv2Type> (candidate, *plugin, std::move (events));
    const Lv2Host::Node pluginName { lilv_plugin_get_name (plugin), lilv_node_free };
    type->name = lilv_node_as_string (pluginName.get());
    type->ports = std::move (portList);
    return type;
}

//==============================================================================
/** Glazewheel through its VST3 factory at its default parameters, or the host loop without the
    call, which is the same loop for every plug-in here. */
void runGlazewheel (benchmark::State& state, bool call)
{
    // Made for both values of call, so that the host loop is timed on the same kind of session and
    // buffers as the real run.
    bench::ModuleSession session (2, block);

    if (! session.isReady())
    {
        state.SkipWithError ("the module did not load or set up");
        return;
    }

    bench::timeBlocks (
        state, session.block.inputs, session.block.outputs, [&]
        { return session.process() == Steinberg::kResultOk; },
        call);
}

void Glazewheel (benchmark::State& state) { runGlazewheel (state, true); }
void HostLoop (benchmark::State& state) { runGlazewheel (state, false); }

void runForeign (benchmark::State& state, const PluginType& type)
{
    // Declared before the rack, and so destroyed after it: the instances are released while the
    // buffers they point to still exist.
    StereoBlock stereo;
    const Rack rack (type, stereo);

    if (! rack.isReady())
    {
        state.SkipWithError ("the plug-in did not instantiate");
        return;
    }

    bench::timeBlocks (
        state, stereo.inputs, stereo.outputs, [&]
        { rack.process(); return true; },
        true);
}

//==============================================================================
/** One row per plug-in: its run less the host loop, per stereo frame and as multiples of the
    floor and of Glazewheel. */
class ComparisonReporter final : public bench::FastestRunReporter
{
public:
    struct Row
    {
        // benchmark is the name the run was registered under and serves as the key to its time and
        // label; title is merely printed.
        std::string benchmark, title;
    };

    explicit ComparisonReporter (std::vector<Row> tableRows) : rows (std::move (tableRows)) {}

    // Called as results come in. The base class keeps the fastest times, and this adds the label
    // that a run carries, a later one replacing an earlier one of the same name.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        FastestRunReporter::ReportRuns (runs);

        for (const auto& run : runs)
            if (! run.report_label.empty())
                labels[run.run_name.str()] = run.report_label;
    }

private:
    void summary() override
    {
        const auto floor = time ("SineFloor/512"), loop = time ("HostLoop");
        // The plug-in's own time per block, or 0 if either measurement is missing. A result of 0
        // or below is printed as "-" here and by ratio(). For example, 6000 ns less a loop of 880
        // ns is 5120 ns, or 10.00 ns per stereo frame over 512 frames.
        const auto net = [&] (const std::string& name)
        { const auto t = time (name); return t > 0.0 && loop > 0.0 ? t - loop : 0.0; };
        const auto glazewheel = net ("Glazewheel");

        std::printf ("\nEach plug-in's call on 512-frame stereo blocks of loud noise at 48 kHz, less the host loop (%.1f ns a block),"
                     " against the two-sine floor (%.2f ns a stereo frame), fastest repetitions:\n\n",
                     loop, floor / block);
        std::printf ("  %-44s %14s %9s %13s\n", "plug-in", "ns/stereo frame", "x floor", "x Glazewheel");

        for (const auto& row : rows)
        {
            const auto t = net (row.benchmark);
            char perFrame[32] = "-";

            if (t > 0.0)
                std::snprintf (perFrame, sizeof (perFrame), "%.2f", t / block);

            // For a benchmark without a label this inserts an empty one, and the row then ends
            // without the two extra spaces.
            const auto& label = labels[row.benchmark];
            std::printf ("  %-44s %14s %9s %13s%s%s\n", row.title.c_str(), perFrame, ratio (t, floor).c_str(),
                         ratio (t, glazewheel).c_str(), label.empty() ? "" : "  ", label.c_str());
        }
    }

    std::vector<Row> rows;
    std::map<std::string, std::string> labels;
};

void describe (const PluginType& type)
{
    std::printf ("  %s %s %s: \"%s\", %s\n      defaults:", type.candidate.package, type.candidate.file, type.candidate.label,
                 type.name.c_str(), type.isMono() ? "mono, run as two instances, one per channel" : "stereo, one instance");
    // A single space before the first control and a comma before the later ones, so a plug-in with
    // no controls leaves no stray comma.
    auto separator = " ";

    for (const auto& port : type.ports)
    {
        if (port.kind == PluginType::PortKind::controlIn)
        {
            std::printf ("%s%s %g", separator, port.name.c_str(), (double) port.value);
            separator = ", ";
        }
    }

    std::printf ("\n");
}

} // namespace

// Name() drops the namespace from the registered name, and Arg() appends the block size, giving
// the "SineFloor/512" that the summary asks for.
BENCHMARK (bench::SineFloor)->Name ("SineFloor")->Arg (block);
BENCHMARK (Glazewheel);
BENCHMARK (HostLoop);

int main (int argc, char** argv)
{
    bench::takeModuleArgument (argc, argv);
    benchmark::Initialize (&argc, argv);

    // Owns the types until main() returns. The registered benchmarks hold references to them, so
    // they have to last through RunSpecifiedBenchmarks().
    std::vector<std::unique_ptr<PluginType>> types;
    std::vector<ComparisonReporter::Row> rows { { "Glazewheel", "Glazewheel (VST3)" } };
    std::printf ("Flangers found:\n");

    for (const auto& candidate : candidates)
    {
        std::string problem;
        auto type = candidate.standard == Standard::ladspa ? loadLadspa (candidate, problem) : loadLv2 (candidate, problem);

        if (type != nullptr && ! type->isMono() && ! type->isStereo())
            problem = "it has neither one audio input and output nor two";

        // Both loaders set problem whenever they return null, so past this test type can be
        // dereferenced. A type rejected for its channels is destroyed on continue.
        if (! problem.empty())
        {
            std::printf ("  skipped %s %s: %s\n", candidate.package, candidate.label, problem.c_str());
            continue;
        }

        describe (*type);
        rows.push_back ({ type->benchmarkName(), std::string (candidate.package) + " " + type->name + (type->isMono() ? " (mono x2)" : "") });
        // The lambda refers to the object itself, not to the unique_ptr, so moving the pointer
        // into types below, or that vector growing, does not disturb it.
        benchmark::RegisterBenchmark (type->benchmarkName().c_str(), [&t = *type] (benchmark::State& state)
                                      { runForeign (state, t); });
        types.push_back (std::move (type));
    }

    std::printf ("\n");
    // Built after the loop, as it takes over the finished rows.
    ComparisonReporter reporter (std::move (rows));
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
