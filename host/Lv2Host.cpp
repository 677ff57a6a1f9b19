/*
 * Loads LV2 plug-ins through lilv and drives one as a host does: audio in blocks, parameter
 * changes as atom messages, and state saved and restored either property by property or as lilv's
 * Turtle text. A World finds the plug-in, a UridMap numbers the URIs the two sides exchange, and
 * an Instance connects buffers and values of its own to the ports. Parameter messages gather in an
 * input sequence that stays open between runs; a run closes it, calls the plug-in and opens an
 * empty one. The World and the UridMap must outlive the Instance, which goes on using both.
 */
#include "host/Lv2Host.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace lv2host
{

//==============================================================================
UridMap::UridMap()
{
    // The C callbacks reach this object only through the handle, so the map must stay at the
    // address where it was constructed.
    mapFeature.handle = this;
    mapFeature.map = [] (LV2_URID_Map_Handle handle, const char* uri)
    { return static_cast<UridMap*> (handle)->map (uri); };
    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    { return static_cast<UridMap*> (handle)->unmap (urid); };
}

// Numbers URIs from 1 in order of first use, because LV2 reserves 0 for no URID. A URI seen before
// keeps its number, as emplace then changes nothing. With two URIs mapped, a new one becomes 3,
// and unmap (3) reads uris[2].
LV2_URID UridMap::map (const char* uri)
{
    const auto [it, inserted] = ids.emplace (uri, (LV2_URID) (uris.size() + 1));

    // The list points at the keys stored inside ids, so an entry must not be erased while the map
    // is in use.
    if (inserted)
        uris.push_back (&it->first);

    return it->second;
}

// Gives nullptr for 0 and for a number not handed out yet, so callers can tell an unknown URID
// from a URI.
const char* UridMap::unmap (LV2_URID urid) const
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
}

//==============================================================================
World::World (const std::string& lv2Path) : world (lilv_world_new())
{
    Node path (lilv_new_string (world, lv2Path.c_str()));
    // The option has to come before the load, which reads it to decide where to look for bundles.
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path.get());
    lilv_world_load_all (world);
}

World::~World() { lilv_world_free (world); }

Node World::uri (const std::string& text) const { return Node (lilv_new_uri (world, text.c_str())); }

const LilvPlugin* World::plugin (const std::string& pluginUri) const
{
    return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri (pluginUri).get());
}

// The null object is a wildcard, so this collects every value the subject has for the predicate.
// Sorting makes the result independent of the order in which lilv returns them.
std::vector<std::string> World::objects (const LilvNode* subject, const std::string& predicate) const
{
    std::vector<std::string> result;
    auto* nodes = lilv_world_find_nodes (world, subject, uri (predicate).get(), nullptr);

    LILV_FOREACH (nodes, i, nodes)
    result.emplace_back (lilv_node_as_string (lilv_nodes_get (nodes, i)));

    lilv_nodes_free (nodes);
    std::sort (result.begin(), result.end());
    return result;
}

// Gives the value only when there is exactly one; none and several both come back as an empty
// string.
std::string World::object (const std::string& subject, const std::string& predicate) const
{
    const auto found = objects (uri (subject).get(), predicate);
    return found.size() == 1 ? found.front() : std::string();
}

//==============================================================================
namespace
{
    // Held as 2048 elements of 64 bits, which gives the buffers the eight-byte alignment atoms
    // need.
    constexpr std::size_t atomBufferBytes = 16384;

    struct Retrieval
    {
        UridMap& urids;
        const StateProperties& properties;
    };
}

// Leaves instance null if the plug-in is missing, fails to instantiate or has a port this host
// cannot connect. The methods that run the plug-in or handle its state need a non-null instance.
Instance::Instance (World& w, UridMap& u, const LilvPlugin* p, double sampleRate, std::uint32_t maxBlock, BlockLengthForm form,
                    AtomPorts atomPorts)
    : world (w),
      urids (u),
      plugin (p),
      audio (4, std::vector<float> (maxBlock)),
      inBuffer (atomBufferBytes / sizeof (std::uint64_t)),
      outBuffer (atomBufferBytes / sizeof (std::uint64_t)),
      maxBlockLength ((std::int32_t) maxBlock),
      maxBlockLength64 (maxBlock)
{
    input[0] = audio[0].data();
    input[1] = audio[1].data();
    output[0] = audio[2].data();
    output[1] = audio[3].data();

    atomChunk = urids.map (LV2_ATOM__Chunk);
    atomFloat = urids.map (LV2_ATOM__Float);
    atomString = urids.map (LV2_ATOM__String);
    patchSet = urids.map (LV2_PATCH__Set);
    patchProperty = urids.map (LV2_PATCH__property);
    patchValue = urids.map (LV2_PATCH__value);
    lv2_atom_forge_init (&forge, &urids.mapFeature);

    // The audacity form states an eight-byte value under the type atom:Int, which LV2 defines as
    // four bytes; the other forms that state a length use a matching 32-bit value.
    if (form == BlockLengthForm::audacity)
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int64_t), urids.map (LV2_ATOM__Int), &maxBlockLength64 });
    else if (form != BlockLengthForm::unstated && form != BlockLengthForm::noFeatureAtAll)
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), urids.map (LV2_ATOM__Int), &maxBlockLength });

    // An entry with a zero key and a null value ends the array, so with the unstated form the
    // plug-in still gets an options array, but an empty one.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    mapFeature = { LV2_URID__map, &urids.mapFeature };
    unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
    // Taken only after the last push_back, since a growing vector could move the array this
    // feature points to.
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    if (form != BlockLengthForm::noFeatureAtAll)
        features = { &mapFeature, &unmapFeature, &optionsFeature };

    // The bounded block length is promised only in these two forms; noFeatureAtAll leaves nothing
    // but the null terminator, not even the URID map.
    if (form == BlockLengthForm::int32 || form == BlockLengthForm::audacity)
        features.push_back (&boundedFeature);

    features.push_back (nullptr);

    if (plugin == nullptr)
        return;

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

    if (instance == nullptr)
        return;

    const auto atoms = atomPorts == AtomPorts::connected;
    const std::pair<const char*, void*> connections[] {
        { "audio_in_1", input[0] }, { "audio_in_2", input[1] }, { "audio_out_1", output[0] }, { "audio_out_2", output[1] }, { "in", atoms ? inBuffer.data() : nullptr }, { "out", atoms ? outBuffer.data() : nullptr }, { "latency", &latency }, { "freeWheeling", &freeWheeling }, { "enabled", &enabled }
    };

    const auto controlInput = [&] (const LilvPort* port)
    {
        return lilv_port_is_a (plugin, port, world.uri (LILV_URI_CONTROL_PORT).get()) && lilv_port_is_a (plugin, port, world.uri (LILV_URI_INPUT_PORT).get());
    };

    // The other control inputs, each at its default.
    for (uint32_t index = 0; index < lilv_plugin_get_num_ports (plugin); ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        const auto named = std::any_of (std::begin (connections), std::end (connections), [&] (const auto& c)
                                        { return symbol == c.first; });

        if (named)
            continue;

        // A port that is neither in the table nor a control input would stay unconnected, so the
        // plug-in is refused. The exchange clears the pointer so that the destructor does not free
        // it a second time.
        if (! controlInput (port))
        {
            lilv_instance_free (std::exchange (instance, nullptr));
            return;
        }

        LilvNode* defaultValue = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
        // The plug-in keeps the address of this map entry, so later writes to the entry reach it
        // without connecting again. A port that declares no default starts at 0.
        controls[symbol] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
        lilv_node_free (defaultValue);
        lilv_instance_connect_port (instance, index, &controls[symbol]);
    }

    for (const auto& [symbol, data] : connections)
    {
        Node node (lilv_new_string (world.world, symbol));
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, node.get());

        if (port == nullptr)
        {
            lilv_instance_free (std::exchange (instance, nullptr));
            return;
        }

        // Without atom ports, "in" and "out" must still exist but are left unconnected.
        if (data != nullptr)
            lilv_instance_connect_port (instance, lilv_port_get_index (plugin, port), data);
    }

    clearSequence();
}

Instance::~Instance()
{
    if (instance != nullptr)
        lilv_instance_free (instance);
}

// Covers only the ports in controls, not the audio, atom, latency, freeWheeling or enabled ports.
// Connecting again restores the same storage, including values changed in between.
void Instance::connectControls (bool connected)
{
    for (auto& [symbol, value] : controls)
    {
        Node node (lilv_new_string (world.world, symbol.c_str()));
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, node.get());
        lilv_instance_connect_port (instance, lilv_port_get_index (plugin, port), connected ? &value : nullptr);
    }
}

void Instance::activate() { lilv_instance_activate (instance); }
void Instance::deactivate() { lilv_instance_deactivate (instance); }

// Resets the forge to the start of the input buffer and opens a sequence there. The frame is a
// member because the forge keeps a pointer to it until run pops it.
void Instance::clearSequence()
{
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (inBuffer.data()), atomBufferBytes);
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
}

// Appends a patch:Set message at frame 0 of the open sequence, so it takes effect in the next run,
// and several calls before that run arrive in call order.
void Instance::setParameter (const std::string& parameterUri, float value)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, patchSet);
    lv2_atom_forge_key (&forge, patchProperty);
    lv2_atom_forge_urid (&forge, urids.map (parameterUri.c_str()));
    lv2_atom_forge_key (&forge, patchValue);
    lv2_atom_forge_float (&forge, value);
    // The forge still points at the local frame, so it has to be popped before this returns.
    lv2_atom_forge_pop (&forge, &object);
}

void Instance::run (std::uint32_t numSamples)
{
    lv2_atom_forge_pop (&forge, &sequenceFrame);

    // An output sequence port's buffer goes in as an empty chunk of its capacity.
    auto* out = reinterpret_cast<LV2_Atom*> (outBuffer.data());
    out->type = atomChunk;
    // The size of an atom leaves out its own eight-byte header: 16384 - 8 = 16376. It is set again
    // for each run because the plug-in overwrites it with the size of what it wrote.
    out->size = (std::uint32_t) (atomBufferBytes - sizeof (LV2_Atom));

    lilv_instance_run (instance, numSamples);
    clearSequence();
}

// Replaces the first two channels with the plug-in's output. They must be equally long, and
// blockSize must lie between 1 and the maximum given at construction, the length of the port
// buffers. With 1000 samples and blocks of 512 it runs 512, then 488.
void Instance::process (std::vector<std::vector<float>>& channels, std::uint32_t blockSize)
{
    const auto length = (std::uint32_t) channels.front().size();

    for (std::uint32_t start = 0; start < length; start += blockSize)
    {
        const auto count = std::min (blockSize, length - start);

        for (size_t ch = 0; ch < 2; ++ch)
            std::copy_n (channels[ch].data() + start, count, input[ch]);

        run (count);

        for (size_t ch = 0; ch < 2; ++ch)
            std::copy_n (output[ch], count, channels[ch].data() + start);
    }
}

// Returns no properties if the plug-in lacks the state interface. The store callback cannot
// capture, so the map and the result travel in its handle.
StateProperties Instance::save()
{
    StateProperties properties;
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    if (state == nullptr)
        return properties;

    struct Store
    {
        UridMap& urids;
        StateProperties& properties;
    } store { urids, properties };

    state->save (
        lilv_instance_get_handle (instance),
        [] (LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size, std::uint32_t type, std::uint32_t flags)
        {
            auto& s = *static_cast<Store*> (handle);
            const auto* bytes = static_cast<const std::uint8_t*> (value);
            // Copies the bytes, as the plug-in's value need not outlive the callback, and keys
            // them by URI instead of by a number that holds only for this UridMap.
            s.properties[s.urids.unmap (key)] = { s.urids.unmap (type), { bytes, bytes + size }, flags };
            return LV2_STATE_SUCCESS;
        },
        &store,
        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
        features.data());
    return properties;
}

LV2_State_Status Instance::restore (const StateProperties& properties)
{
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    if (state == nullptr)
        return LV2_STATE_ERR_UNKNOWN;

    Retrieval retrieval { urids, properties };

    return state->restore (
        lilv_instance_get_handle (instance),
        [] (LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void*
        {
            auto& r = *static_cast<Retrieval*> (handle);
            // An unknown URID unmaps to nullptr, from which no search key can be built, so it
            // counts as a property that is absent.
            const auto* name = r.urids.unmap (key);
            const auto it = name != nullptr ? r.properties.find (name) : r.properties.end();

            if (it == r.properties.end())
                return nullptr;

            *size = it->second.value.size();
            *type = r.urids.map (it->second.type.c_str());
            *flags = it->second.flags;
            // Points into the caller's properties, which stay alive for the whole restore call.
            return it->second.value.data();
        },
        &retrieval,
        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
        features.data());
}

// Finds the storage behind an input control by its symbol; the two with members of their own are
// not in controls. Other symbols, such as "latency", give nullptr.
float* Instance::inputValue (const char* symbol) noexcept
{
    if (std::strcmp (symbol, "enabled") == 0)
        return &enabled;

    if (std::strcmp (symbol, "freeWheeling") == 0)
        return &freeWheeling;

    const auto control = controls.find (symbol);
    return control != controls.end() ? &control->second : nullptr;
}

// Called by lilv for the ports while it saves. The stored setting offers every input control, the
// controls setting leaves out enabled and freeWheeling, and a null result keeps the port out of
// the state.
const void* Instance::portValue (const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type)
{
    auto& instance = *static_cast<Instance*> (self);
    const auto saved = instance.portValuesSaved == PortValues::stored
                       || (instance.portValuesSaved == PortValues::controls && instance.controls.count (symbol) != 0);
    float* value = saved ? instance.inputValue (symbol) : nullptr;
    *size = value != nullptr ? (std::uint32_t) sizeof (float) : 0;
    *type = value != nullptr ? instance.atomFloat : 0;
    return value;
}

// Called by lilv for the port values in a state. A value that is not a four-byte float, or whose
// symbol is no input control here, is ignored.
void Instance::setPortValue (const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t type)
{
    auto& instance = *static_cast<Instance*> (self);

    if (type != instance.atomFloat || size != sizeof (float))
        return;

    if (auto* port = instance.inputValue (symbol))
        std::memcpy (port, value, sizeof (float));
}

std::string Instance::saveLilvState (const std::string& uri, const std::string& label, PortValues ports)
{
    // Set before the state is made, because portValue reads it during that call.
    portValuesSaved = ports;
    auto* state = lilv_state_new_from_instance (plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
                                                ports == PortValues::none ? nullptr : portValue, this,
                                                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());

    if (state == nullptr)
        return {};

    if (! label.empty())
        lilv_state_set_label (state, label.c_str());

    auto* text = lilv_state_to_string (world.world, &urids.mapFeature, &urids.unmapFeature, state, uri.c_str(), nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

// Takes ownership of the state. True means that there was one to restore, not that the plug-in
// accepted its contents.
bool Instance::restoreAndFree (LilvState* state)
{
    if (state == nullptr)
        return false;

    lilv_state_restore (state, instance, setPortValue, this, 0, features.data());
    lilv_state_free (state);
    return true;
}

bool Instance::restoreLilvState (const std::string& turtle)
{
    return restoreAndFree (lilv_state_new_from_string (world.world, &urids.mapFeature, turtle.c_str()));
}

bool Instance::restorePreset (const std::string& presetUri)
{
    const auto preset = world.uri (presetUri);
    // Loads the preset's own data into the world first, since loading all bundles reads only what
    // their manifests say about it.
    lilv_world_load_resource (world.world, preset.get());
    return restoreAndFree (lilv_state_new_from_world (world.world, &urids.mapFeature, preset.get()));
}

} // namespace lv2host
