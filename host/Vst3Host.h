#pragma once

// A small VST3 host for the module-level tests, the hosted benchmarks and the fuzz target: it loads
// a built module (dlopen on Linux, LoadLibrary on Windows) and talks to it only through the VST3
// interfaces, as a DAW does. It knows nothing of JUCE or of the plug-in's code, so what it
// observes is exactly what a host observes.

#include "HostObject.h"
#include "MemoryStream.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace host
{

#if defined(_WIN32)
constexpr bool isWindows = true;
/** The one platform type a view of this platform's module accepts. */
inline const FIDString platformViewType = kPlatformTypeHWND;
#else
constexpr bool isWindows = false;
inline const FIDString platformViewType = kPlatformTypeX11EmbedWindowID;
#endif

//==============================================================================
/** An owning reference to a COM-style object: releases it once. */
template <typename T>
class Ref
{
public:
    Ref() = default;
    explicit Ref (T* adopted) : ptr (adopted) {}
    Ref (const Ref& other) : ptr (other.ptr)
    {
        if (ptr != nullptr)
            ptr->addRef();
    }
    Ref (Ref&& other) noexcept : ptr (std::exchange (other.ptr, nullptr)) {}
    Ref& operator= (Ref other) noexcept
    {
        std::swap (ptr, other.ptr);
        return *this;
    }
    ~Ref()
    {
        if (ptr != nullptr)
            ptr->release();
    }

    T* get() const noexcept { return ptr; }
    T* operator->() const noexcept { return ptr; }
    T& operator*() const noexcept { return *ptr; }
    explicit operator bool() const noexcept { return ptr != nullptr; }

    /** Asks any object for another of its interfaces. */
    template <typename Other>
    static Ref query (Other* object)
    {
        void* result = nullptr;

        if (object != nullptr && object->queryInterface (T::iid, &result) == kResultOk)
            return Ref (static_cast<T*> (result));

        return {};
    }

private:
    T* ptr = nullptr;
};

#if ! defined(_WIN32)
} // namespace host

struct _XDisplay; // Xlib's Display

namespace host
{

/** Opens the X display in DISPLAY. A virtual server busy with many clients connecting at once
    can refuse a connection for a moment, so this tries again for up to a second. */
::_XDisplay* openDisplay();
#endif

/** The 32-digit text form of a class ID. */
std::string idToText (const TUID id);

/** A UTF-16 VST3 string as UTF-8. */
std::string toUtf8 (const Vst::TChar* text);

//==============================================================================
/** The host context: its name, the objects it creates for the plug-in, and on Linux the run loop
    through which the plug-in's UI timers and file descriptors are serviced. On Windows the
    plug-in's windows and timers live on the thread's message queue, which pump() empties. */
class HostApplication final : public Vst::IHostApplication
#if ! defined(_WIN32)
    ,
                              public Linux::IRunLoop
#endif
{
public:
    tresult PLUGIN_API queryInterface (const TUID targetIid, void** obj) override;
    GLAZEWHEEL_HOST_REFCOUNT

    tresult PLUGIN_API getName (Vst::String128 name) override;
    tresult PLUGIN_API createInstance (TUID cid, TUID iid, void** obj) override;

#if ! defined(_WIN32)
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler*, Linux::FileDescriptor) override;
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler*) override;
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) override;
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler*) override;
#endif

    /** The object to hand to the plug-in as its host context. */
    FUnknown* context() noexcept { return static_cast<Vst::IHostApplication*> (this); }

    /** Services the run loop (or message queue) for about the given time. */
    void pump (int milliseconds);

private:
#if ! defined(_WIN32)
    struct Timer
    {
        Linux::ITimerHandler* handler;
        int interval;
        double due;
    };

    std::vector<std::pair<Linux::IEventHandler*, int>> handlers;
    std::vector<Timer> timers;
#endif
};

/** Parameter changes for one block: one queue per parameter, points at sample offsets. */
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    tresult PLUGIN_API queryInterface (const TUID targetIid, void** obj) override;
    GLAZEWHEEL_HOST_REFCOUNT

    int32 PLUGIN_API getParameterCount() override;
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override;

    void add (Vst::ParamID id, int32 offset, double normalised);
    void clear() { queues.clear(); }

private:
    class Queue final : public Vst::IParamValueQueue
    {
    public:
        explicit Queue (Vst::ParamID idIn) : id (idIn) {}

        tresult PLUGIN_API queryInterface (const TUID targetIid, void** obj) override;
        GLAZEWHEEL_HOST_REFCOUNT

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override;
        tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override;

        Vst::ParamID id;
        std::vector<std::pair<int32, double>> points;
    };

    std::vector<std::unique_ptr<Queue>> queues;
};

/** Records the parameter edits the controller reports to the host, in order: 'b' for beginEdit,
    'p' for performEdit (with its value) and 'e' for endEdit. */
class ComponentHandler final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface (const TUID targetIid, void** obj) override;
    GLAZEWHEEL_HOST_REFCOUNT

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override;
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override;
    tresult PLUGIN_API endEdit (Vst::ParamID id) override;
    tresult PLUGIN_API restartComponent (int32 flags) override;

    struct Event
    {
        char kind;
        Vst::ParamID id;
        double value;
    };
    std::vector<Event> events;
};

/** The window frame a plug-in view lives in; it offers the host's run loop. */
class PlugFrame final : public IPlugFrame
{
public:
    explicit PlugFrame (HostApplication& h) : hostApp (h) {}

    tresult PLUGIN_API queryInterface (const TUID targetIid, void** obj) override;
    GLAZEWHEEL_HOST_REFCOUNT

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override;

    HostApplication& hostApp;
};

//==============================================================================
/** A loaded module: the shared object or DLL, the platform's entry and exit calls, and the factory. */
class Module
{
public:
    explicit Module (const std::string& path);
    ~Module();

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    /** False when the library did not load, its entry call failed or it has no factory function;
        error() says which. */
    bool isLoaded() const noexcept { return handle != nullptr && getFactory != nullptr; }
    const std::string& error() const { return loadError; }

    /** Calls the module's GetPluginFactory, handing the caller its reference; empty when the
        module is not loaded. */
    Ref<IPluginFactory> createFactory() const;

    /** An exported function by name, or nullptr. */
    void* symbol (const char* name) const;

    /** The platform's handle of the loaded module (on Windows its base address). */
    void* nativeHandle() const noexcept { return handle; }

    /** The names of the entry and exit calls on this platform. */
    static constexpr const char* entryName = isWindows ? "InitDll" : "ModuleEntry";
    static constexpr const char* exitName = isWindows ? "ExitDll" : "ModuleExit";

    using FactoryFunction = IPluginFactory*(PLUGIN_API*) ();
    FactoryFunction getFactory = nullptr;

private:
    void* handle = nullptr;
    std::string loadError;
};

/** The module's factory as a host sets itself up: created, and given the host's context where it
    takes one. Empty if the module gives no factory. */
Ref<IPluginFactory> openFactory (const Module& module, HostApplication& hostApp);

/** Sets cid to the class ID of the factory's first class of the category (kVstAudioEffectClass
    for the component), or answers false. */
bool findClassId (IPluginFactory& factory, const char* category, TUID cid);

/** One plug-in instance as a host holds it: component and controller, connected. The controller
    reports to componentHandler, or to the instance's own handler when that is null. */
class Instance
{
public:
    Instance (IPluginFactory& factory, HostApplication& hostApp, Vst::IComponentHandler* componentHandler = nullptr);
    ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool isValid() const noexcept { return component && processor && controller; }

    /** setupProcessing for 32-bit real-time processing, then activation of both buses. */
    tresult setup (double sampleRate, int32 maxBlock, int32 sampleSize = Vst::kSample32);
    tresult start(); // setActive (true), setProcessing (true)
    void stop();     // setProcessing (false), setActive (false)

    /** Processes channels in place in one block, delivering the given parameter changes. */
    tresult process (std::vector<std::vector<float>>& channels, int32 numSamples, ParameterChanges* changes = nullptr);

    /** A block without audio that only delivers parameter changes, as VST3 allows. */
    tresult flushParameters (ParameterChanges& changes);

    std::vector<uint8> saveState();
    tresult loadState (const std::vector<uint8>& bytes);

    /** A parameter's normalised value as the controller reports it. */
    double normalised (Vst::ParamID id) { return controller->getParamNormalized (id); }

    Ref<Vst::IComponent> component;
    Ref<Vst::IAudioProcessor> processor;
    Ref<Vst::IEditController> controller;
    ComponentHandler handler;

private:
    Ref<Vst::IConnectionPoint> componentPoint, controllerPoint;
    bool active = false, processing = false;
};

/** One block's process data made before processing starts, as a real-time host makes it: the
    input and output buffers, the buses that point at them, and a parameter change list. Processing
    through it allocates nothing on the host's side; adding a parameter point does, so points go
    into `changes` (or a list that `data` is pointed at) beforehand. */
class PreparedBlock
{
public:
    /** Takes the input, one vector per channel, each as long as the largest block. */
    explicit PreparedBlock (std::vector<std::vector<float>> input);

    PreparedBlock (const PreparedBlock&) = delete;
    PreparedBlock& operator= (const PreparedBlock&) = delete;

    /** Processes the first numSamples samples of the input into the output; more than the input
        holds is refused. */
    tresult process (Vst::IAudioProcessor& processor, int32 numSamples);

    /** Processes the whole input. */
    tresult process (Vst::IAudioProcessor& processor) { return process (processor, (int32) maxSamples); }

    std::vector<std::vector<float>> inputs, outputs;
    ParameterChanges changes;
    Vst::ProcessData data;

private:
    size_t maxSamples;
    std::vector<float*> inputPointers, outputPointers;
    Vst::AudioBusBuffers inputBus, outputBus;
};

} // namespace host
