/*
 * Plays the host's part for a VST3 plug-in on Windows and Linux: it loads the module, gets its
 * factory, builds a connected component and controller pair, and drives audio, parameters, state
 * and editor events. A Module has to outlive the factory and the Instances made from it, because
 * their code lives in the loaded library. For an Instance the order is setup, start, process,
 * stop, and its destructor stops it if need be. Calls back from the plug-in arrive at
 * HostApplication, ComponentHandler and PlugFrame, and registered timers and descriptors are
 * served only while pump runs.
 */
#include "Vst3Host.h"

#include <pluginterfaces/base/funknown.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#else
 #include <X11/Xlib.h>
 #include <dlfcn.h>
 #include <poll.h>
#endif

namespace Steinberg
{
// Interface IDs that no SDK source file of ours defines.
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
#if ! defined(_WIN32)
namespace Linux
{
    DEF_CLASS_IID (IEventHandler)
    DEF_CLASS_IID (ITimerHandler)
    DEF_CLASS_IID (IRunLoop)
}
#endif
}

namespace host
{

namespace
{
    // Steady clock, so a change of the system time can neither stretch a pump nor upset a timer's
    // due time.
    double nowMs()
    {
        using namespace std::chrono;
        return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
    }
}

#if ! defined(_WIN32)
// Retries 50 times, 20 ms apart, so a display server that is still starting gets about a second.
// The result is null if it never answers.
Display* openDisplay()
{
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        if (auto* display = XOpenDisplay (nullptr))
            return display;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return nullptr;
}
#endif

std::string idToText (const TUID id)
{
    // 32 hexadecimal digits and the terminating null.
    char text[33] {};
    FUID::fromTUID (id).toString (text);
    return text;
}

// The text must end in a null unit. For example, 0xE9 takes the two-byte branch and becomes C3 A9,
// and 0x20AC takes the three-byte one and becomes E2 82 AC.
std::string toUtf8 (const Vst::TChar* text)
{
    std::string result;

    for (; *text != 0; ++text)
    {
        const auto c = (uint32) *text;

        if (c < 0x80)
            result += (char) c;
        else if (c < 0x800)
            result += { (char) (0xc0 | (c >> 6)), (char) (0x80 | (c & 0x3f)) };
        else
            result += { (char) (0xe0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
    }

    return result;
}

//==============================================================================
tresult HostApplication::queryInterface (const TUID targetIid, void** obj)
{
#if defined(_WIN32)
    return answer<Vst::IHostApplication> (this, targetIid, obj);
#else
    // On Linux the run loop can be had from the host context too, not only from the plug frame.
    return answer<Vst::IHostApplication, Linux::IRunLoop> (this, targetIid, obj);
#endif
}

tresult HostApplication::getName (Vst::String128 name)
{
    const char* text = "Glazewheel test host";
    size_t i = 0;

    for (; text[i] != 0; ++i)
        name[i] = (Vst::TChar) text[i];

    // The loop leaves i at the text's length, 20, so the terminator goes to name[20], well inside
    // the 128 units of a String128.
    name[i] = 0;
    return kResultOk;
}

// Creates no host objects such as messages or attribute lists. The pointer is cleared first, so a
// caller that looks only at it sees null.
tresult HostApplication::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNotImplemented;
}

#if defined(_WIN32)
// Serves the calling thread's message queue, so it must run on the thread that created the
// plug-in's windows. Even with 0 milliseconds it makes one full pass.
void HostApplication::pump (int milliseconds)
{
    const auto end = nowMs() + milliseconds;

    do
    {
        MSG message;

        // Empties the queue before sleeping; a null window takes messages for any of this thread's
        // windows as well as those posted to the thread itself.
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    } while (nowMs() < end);
}
#else
tresult HostApplication::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    handlers.emplace_back (handler, fd);
    return kResultOk;
}

// Drops every descriptor registered for this handler, and succeeds even if there was none.
tresult HostApplication::unregisterEventHandler (Linux::IEventHandler* handler)
{
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h)
                                    { return h.first == handler; }),
                    handlers.end());
    return kResultOk;
}

tresult HostApplication::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval interval)
{
    // The first call falls due one whole interval after registration, not at once.
    timers.push_back ({ handler, (int) interval, nowMs() + (double) interval });
    return kResultOk;
}

tresult HostApplication::unregisterTimer (Linux::ITimerHandler* handler)
{
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t)
                                  { return t.handler == handler; }),
                  timers.end());
    return kResultOk;
}

// Each pass waits for descriptors, calls the handlers of the readable ones, then fires the timers
// that are due. Plug-in callbacks run on the calling thread, and at least one pass is made even
// for 0 milliseconds.
void HostApplication::pump (int milliseconds)
{
    const auto end = nowMs() + milliseconds;

    do
    {
        std::vector<pollfd> fds;

        for (const auto& h : handlers)
            fds.push_back ({ h.second, POLLIN, 0 });

        // Waits at most 5 ms, so timers are checked often enough; with no descriptors registered
        // this is simply the loop's sleep. On a timeout the revents fields stay 0 and no handler
        // is called.
        poll (fds.data(), (nfds_t) fds.size(), 5);

        // Handlers may unregister themselves (or others) while being called, so work on copies.
        const auto snapshot = handlers;

        // No callback runs between filling fds and taking the snapshot, so index i means the same
        // registration in both.
        for (size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & POLLIN) != 0)
                snapshot[i].first->onFDIsSet (snapshot[i].second);

        const auto now = nowMs();

        for (const auto& timer : std::vector<Timer> (timers))
        {
            // Looks the timer up again in the live list, since a callback earlier in this pass may
            // have unregistered it.
            const auto it = std::find_if (timers.begin(), timers.end(), [&] (const Timer& t)
                                          { return t.handler == timer.handler; });

            if (it != timers.end() && it->due <= now)
            {
                // Set before the call, because onTimer may change the list and leave the iterator
                // dangling. Counting from now drops missed ticks: with an interval of 20, a timer
                // due at 100 but served at 107 is next due at 127.
                it->due = now + it->interval;
                timer.handler->onTimer();
            }
        }
    } while (nowMs() < end);
}
#endif

//==============================================================================
tresult ParameterChanges::queryInterface (const TUID targetIid, void** obj) { return answer<Vst::IParameterChanges> (this, targetIid, obj); }
int32 ParameterChanges::getParameterCount() { return (int32) queues.size(); }

Vst::IParamValueQueue* ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
}

// Keeps one queue per parameter: a known ID returns its existing queue, a new one is appended. The
// queues are held by pointer, so one handed out earlier stays valid when the list grows.
Vst::IParamValueQueue* ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i]->id == id)
        {
            index = (int32) i;
            return queues[i].get();
        }
    }

    queues.push_back (std::make_unique<Queue> (id));
    index = (int32) queues.size() - 1;
    return queues.back().get();
}

// Adding offsets 0 and 64 for one ID gives a single queue with two points. The index variable
// serves twice, first for the queue's place and then for the point's, and neither is needed
// afterwards.
void ParameterChanges::add (Vst::ParamID id, int32 offset, double normalised)
{
    int32 index = 0;
    addParameterData (id, index)->addPoint (offset, normalised, index);
}

tresult ParameterChanges::Queue::queryInterface (const TUID targetIid, void** obj) { return answer<Vst::IParamValueQueue> (this, targetIid, obj); }

tresult ParameterChanges::Queue::getPoint (int32 index, int32& offset, Vst::ParamValue& value)
{
    if (index < 0 || index >= (int32) points.size())
        return kInvalidArgument;

    offset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return kResultOk;
}

// Appends without sorting, so points must be added in rising offset order, as VST3 expects of a
// queue.
tresult ParameterChanges::Queue::addPoint (int32 offset, Vst::ParamValue value, int32& index)
{
    points.emplace_back (offset, value);
    index = (int32) points.size() - 1;
    return kResultOk;
}

//==============================================================================
tresult ComponentHandler::queryInterface (const TUID targetIid, void** obj) { return answer<Vst::IComponentHandler> (this, targetIid, obj); }
// The three edit calls are logged in order of arrival as 'b', 'p' and 'e'. Only 'p' carries a
// value; the others hold 0.0.
tresult ComponentHandler::beginEdit (Vst::ParamID id)
{
    events.push_back ({ 'b', id, 0.0 });
    return kResultOk;
}
tresult ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue v)
{
    events.push_back ({ 'p', id, v });
    return kResultOk;
}
tresult ComponentHandler::endEdit (Vst::ParamID id)
{
    events.push_back ({ 'e', id, 0.0 });
    return kResultOk;
}
// Accepts the request but acts on none of its flags.
tresult ComponentHandler::restartComponent (int32) { return kResultOk; }

tresult PlugFrame::queryInterface (const TUID targetIid, void** obj)
{
#if ! defined(_WIN32)
    // VST3 editors on Linux ask their frame for the run loop. Passing the query on puts their
    // timers and descriptors in the lists that HostApplication::pump serves.
    if (FUnknownPrivate::iidEqual (targetIid, Linux::IRunLoop::iid))
        return hostApp.queryInterface (targetIid, obj);
#endif

    return answer<IPlugFrame> (this, targetIid, obj);
}

// Grants any size at once: the view gets onSize before its own resizeView call returns. No window
// is resized here.
tresult PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    return view->onSize (newSize);
}

//==============================================================================
namespace
{
#if defined(_WIN32)
    void* openLibrary (const std::string& path, std::string& error)
    {
        // LoadLibrary wants backslashes; the tests hand over the path as CMake writes it.
        std::wstring widePath (path.begin(), path.end());
        std::replace (widePath.begin(), widePath.end(), L'/', L'\\');
        auto* handle = LoadLibraryW (widePath.c_str());

        if (handle == nullptr)
            error = "LoadLibrary failed with error " + std::to_string (GetLastError());

        return handle;
    }

    void* findSymbol (void* handle, const char* name) { return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name)); }
    void closeLibrary (void* handle) { FreeLibrary (static_cast<HMODULE> (handle)); }

    // InitDll takes no arguments.
    bool callEntry (void* entry, void*) { return reinterpret_cast<bool (PLUGIN_API*)()> (entry)(); }
#else
    void* openLibrary (const std::string& path, std::string& error)
    {
        // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at some later
        // call. RTLD_LOCAL keeps the module's symbols from being used to resolve those of
        // libraries loaded later.
        auto* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            error = dlerror();

        return handle;
    }

    void* findSymbol (void* handle, const char* name) { return dlsym (handle, name); }
    void closeLibrary (void* handle) { dlclose (handle); }

    // ModuleEntry takes the library's handle.
    bool callEntry (void* entry, void* handle) { return reinterpret_cast<bool (*) (void*)> (entry) (handle); }
#endif
}

// Throws nothing of its own on failure but leaves the reason in loadError. A module without the
// entry symbol is still accepted.
Module::Module (const std::string& path)
{
    handle = openLibrary (path, loadError);

    if (handle == nullptr)
        return;

    // A module whose entry call fails has not initialised itself: as a host does, it is unloaded at
    // once, and without its exit call.
    if (auto* entry = symbol (entryName); entry != nullptr && ! callEntry (entry, handle))
    {
        loadError = std::string (entryName) + " returned false";
        closeLibrary (handle);
        handle = nullptr;
        return;
    }

    getFactory = reinterpret_cast<FactoryFunction> (symbol ("GetPluginFactory"));

    // The handle stays set, so the destructor still makes the exit call that matches the entry
    // call and unloads the library.
    if (getFactory == nullptr)
        loadError = "no GetPluginFactory";
}

// The exit call must come before unloading, while its code is still mapped. A null handle means
// that loading failed or that the constructor has already unloaded the module.
Module::~Module()
{
    if (handle == nullptr)
        return;

    if (auto* exitFn = symbol (exitName))
        reinterpret_cast<bool (PLUGIN_API*)()> (exitFn)();

    closeLibrary (handle);
}

void* Module::symbol (const char* name) const
{
    return findSymbol (handle, name);
}

Ref<IPluginFactory> Module::createFactory() const
{
    return Ref<IPluginFactory> (isLoaded() ? getFactory() : nullptr);
}

Ref<IPluginFactory> openFactory (const Module& module, HostApplication& hostApp)
{
    auto factory = module.createFactory();

    // Only factories with the third interface can take the host context; others are returned
    // without it.
    if (auto factory3 = Ref<IPluginFactory3>::query (factory.get()))
        factory3->setHostContext (hostApp.context());

    return factory;
}

//==============================================================================
namespace
{
    template <typename T>
    Ref<T> createFromClass (IPluginFactory& factory, const TUID cid)
    {
        void* obj = nullptr;

        // The object is requested by T's own interface ID, so the void pointer that comes back is
        // already a T and the static_cast is valid.
        if (factory.createInstance (cid, T::iid, &obj) == kResultOk)
            return Ref<T> (static_cast<T*> (obj));

        return {};
    }

    // Takes the first class whose category matches and skips entries that give no info. Without a
    // match cid is left untouched.
    bool findClass (IPluginFactory& factory, const char* category, TUID cid)
    {
        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo info {};

            if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
            {
                std::memcpy (cid, info.cid, sizeof (TUID));
                return true;
            }
        }

        return false;
    }
}

bool findClassId (IPluginFactory& factory, const char* category, TUID cid)
{
    return findClass (factory, category, cid);
}

// Builds the pair in the order VST3 sets: component first, then the controller whose class ID it
// names. A failing step returns early and leaves the later members empty, which is why the
// destructor tests each before using it.
Instance::Instance (IPluginFactory& factory, HostApplication& hostApp, Vst::IComponentHandler* componentHandler)
{
    TUID componentId {};

    if (! findClass (factory, kVstAudioEffectClass, componentId))
        return;

    component = createFromClass<Vst::IComponent> (factory, componentId);

    if (! component || component->initialize (hostApp.context()) != kResultOk)
        return;

    processor = Ref<Vst::IAudioProcessor>::query (component.get());

    TUID controllerId {};

    if (component->getControllerClassId (controllerId) != kResultOk)
        return;

    controller = createFromClass<Vst::IEditController> (factory, controllerId);

    if (! controller || controller->initialize (hostApp.context()) != kResultOk)
        return;

    controller->setComponentHandler (componentHandler != nullptr ? componentHandler : &handler);

    componentPoint = Ref<Vst::IConnectionPoint>::query (component.get());
    controllerPoint = Ref<Vst::IConnectionPoint>::query (controller.get());

    // Connection points are optional. When both sides have one, each is told of the other, so
    // messages can pass both ways.
    if (componentPoint && controllerPoint)
    {
        componentPoint->connect (controllerPoint.get());
        controllerPoint->connect (componentPoint.get());
    }

    // As a host does after creating an instance: the controller learns the component's state.
    MemoryStream state;
    component->getState (&state);
    // getState leaves the position behind the last byte written; without the rewind the controller
    // would read nothing.
    state.position = 0;
    controller->setComponentState (&state);
}

// Undoes the constructor in reverse: processing stops, the two halves are disconnected, and the
// controller lets go of its handler before it and then the component are terminated.
Instance::~Instance()
{
    stop();

    if (componentPoint && controllerPoint)
    {
        componentPoint->disconnect (controllerPoint.get());
        controllerPoint->disconnect (componentPoint.get());
    }

    if (controller)
    {
        controller->setComponentHandler (nullptr);
        controller->terminate();
    }

    if (component)
        component->terminate();
}

// Call it before start, since VST3 allows setupProcessing only while the component is inactive.
// The returned result is that of setupProcessing alone; it opens just the first audio bus each
// way.
tresult Instance::setup (double sampleRate, int32 maxBlock, int32 sampleSize)
{
    Vst::ProcessSetup setup { Vst::kRealtime, sampleSize, maxBlock, sampleRate };
    const auto result = processor->setupProcessing (setup);

    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    return result;
}

// Activation must come before setProcessing. Both flags are set whatever the calls return, so stop
// always makes the matching calls; the result is that of setActive.
tresult Instance::start()
{
    const auto result = component->setActive (true);
    active = true;
    processor->setProcessing (true);
    processing = true;
    return result;
}

// Reverses start's order. Clearing the flags makes a second call harmless, such as the
// destructor's after an explicit stop.
void Instance::stop()
{
    if (processing)
        processor->setProcessing (false);

    if (active)
        component->setActive (false);

    processing = active = false;
}

tresult Instance::process (std::vector<std::vector<float>>& channels, int32 numSamples, ParameterChanges* changes)
{
    // Gives every channel exactly numSamples, cutting longer ones and padding shorter ones with
    // zeros, so the block's capacity matches the request. A negative count empties them, and the
    // block then refuses it with kInvalidArgument.
    for (auto& channel : channels)
        channel.resize ((size_t) std::max (numSamples, 0));

    PreparedBlock block (std::move (channels));

    if (changes != nullptr)
        block.data.inputParameterChanges = changes;

    // The channels were moved into the block, so they are replaced with its outputs even when the
    // call fails.
    const auto result = block.process (*processor, numSamples);
    channels = std::move (block.outputs);
    return result;
}

// Delivers parameter changes without audio: zero samples and no buses, which VST3 defines as a
// parameter flush.
tresult Instance::flushParameters (ParameterChanges& changes)
{
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = 0;
    data.numInputs = data.numOutputs = 0;
    data.inputs = data.outputs = nullptr;
    data.inputParameterChanges = &changes;
    return processor->process (data);
}

//==============================================================================
PreparedBlock::PreparedBlock (std::vector<std::vector<float>> input)
    : inputs (std::move (input)),
      maxSamples (inputs.empty() ? 0 : inputs.front().size())
{
    // The first channel sets the capacity, so the others must be at least as long. All buffers are
    // allocated here, so that process allocates nothing itself.
    outputs.assign (inputs.size(), std::vector<float> (maxSamples));

    for (size_t ch = 0; ch < inputs.size(); ++ch)
    {
        inputPointers.push_back (inputs[ch].data());
        outputPointers.push_back (outputs[ch].data());
    }

    inputBus.numChannels = outputBus.numChannels = (int32) inputs.size();
    // Taken only after the loop, because push_back may move the pointer arrays. From here on data
    // refers to this object's own members, so it must stay in place and its buffers must not be
    // resized.
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.channelBuffers32 = outputPointers.data();

    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = (int32) maxSamples;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &changes;
}

tresult PreparedBlock::process (Vst::IAudioProcessor& processor, int32 numSamples)
{
    // A block may be shorter than the capacity, zero included, but never longer: with 512
    // prepared, 513 is refused before the plug-in is called.
    if (numSamples < 0 || (size_t) numSamples > maxSamples)
        return kInvalidArgument;

    data.numSamples = numSamples;
    return processor.process (data);
}

//==============================================================================
std::vector<uint8> Instance::saveState()
{
    MemoryStream stream;
    component->getState (&stream);
    return stream.bytes;
}

// Component and controller each read the same bytes from the start, hence the rewind between them.
// Only the component's result is returned.
tresult Instance::loadState (const std::vector<uint8>& bytes)
{
    MemoryStream stream (bytes);
    const auto result = component->setState (&stream);

    stream.position = 0;
    controller->setComponentState (&stream);
    return result;
}

} // namespace host
