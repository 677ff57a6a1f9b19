// The controller's setComponentState, through the built module: when it returns, the controller
// holds the restored values; the host is asked to read them again (restartComponent) only after
// it has returned, from the plug-in's message thread, with the flags that JUCE's client gives it
// (ModuleTest.h). A host may hold a lock across setComponentState that its restartComponent takes
// too (Ardour 7.3 loading a preset does): a restart from inside the call hangs it for good.

#include "ModuleTest.h"
#include "support/ModuleFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace host;

namespace
{

/** How long a restart may take to arrive once setComponentState has returned. */
constexpr auto timeLimit = std::chrono::seconds (5);

/** A component handler that records each restartComponent: its flags, and where it came from. */
class RestartRecorder final : public Vst::IComponentHandler
{
public:
    struct Restart
    {
        int32 flags;
        bool insideSetComponentState; // while the host was inside the controller's setComponentState
        bool duringMessageLoop;       // on the host's thread while it ran its message loop
        bool onPluginThread;          // on a thread that is not the host's
        bool afterControllerGone;     // once the host had terminated and released the controller
    };

    tresult PLUGIN_API queryInterface (const TUID targetIid, void** obj) override
    {
        const auto matches = FUnknownPrivate::iidEqual (targetIid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (targetIid, FUnknown::iid);
        *obj = matches ? this : nullptr;
        return matches ? kResultOk : kNoInterface;
    }

    // The test owns the recorder and outlives every controller that reports to it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        const auto onPluginThread = std::this_thread::get_id() != hostThread;
        const std::lock_guard<std::mutex> lock (mutex);
        restarts.push_back ({ flags, inside.load(), messageLoopRunning.load() && ! onPluginThread, onPluginThread, controllerGone.load() });
        return kResultOk;
    }

    size_t count()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return restarts.size();
    }

    /** The restarts so far, which are then forgotten. */
    std::vector<Restart> take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (restarts, {});
    }

    std::atomic<bool> inside { false }, messageLoopRunning { false }, controllerGone { false };

private:
    const std::thread::id hostThread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<Restart> restarts;
};

struct ControllerRestartTest : ModuleFixture
{
    RestartRecorder recorder;

    /** Whether restarts came on a thread of the plug-in's own (JUCE 7 on Linux while no editor has
        handed it the host's run loop) rather than from the host's message loop. */
    bool restartsOnPluginThread = false;

    /** An instance that reports to the recorder, set up and started, whose restart for the
        component state its controller was handed on creation has come and been forgotten. */
    std::unique_ptr<Instance> createInstance()
    {
        auto instance = std::make_unique<Instance> (*factory, hostApp, &recorder);
        EXPECT_TRUE (instance->isValid());
        EXPECT_TRUE (waitForRestarts (1)) << "no restart for the state the controller was handed on creation";

        for (const auto& restart : recorder.take())
            restartsOnPluginThread = restart.onPluginThread;

        instance->setup (48000.0, 512);
        instance->start();
        return instance;
    }

    /** Runs the host's message loop until at least n restarts have come, or the time limit passes. */
    bool waitForRestarts (size_t n)
    {
        const auto end = std::chrono::steady_clock::now() + timeLimit;

        while (recorder.count() < n && std::chrono::steady_clock::now() < end)
            runMessageLoop (5);

        return recorder.count() >= n;
    }

    void runMessageLoop (int milliseconds)
    {
        recorder.messageLoopRunning = true;
        hostApp.pump (milliseconds);
        recorder.messageLoopRunning = false;
    }

    /** Hands the controller a component state, as a host does after the component's setState. */
    void setComponentState (Instance& instance, const std::vector<uint8>& state)
    {
        MemoryStream stream (state);
        recorder.inside = true;
        instance.controller->setComponentState (&stream);
        recorder.inside = false;
    }

    /** The four parameters' IDs, as the controller lists them (the bypass left out). */
    static std::vector<Vst::ParamID> parameterIds (Vst::IEditController& controller)
    {
        std::vector<Vst::ParamID> ids;

        for (int32 i = 0; i < controller.getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller.getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsBypass) == 0)
                ids.push_back (info.id);
        }

        return ids;
    }

    /** Delivers normalised values to the controller and, in a block, to the processor. */
    static void setValues (Instance& instance, const std::vector<Vst::ParamID>& ids, const std::array<double, 4>& values)
    {
        ParameterChanges changes;

        for (size_t i = 0; i < ids.size(); ++i)
        {
            instance.controller->setParamNormalized (ids[i], values[i]);
            changes.add (ids[i], 0, values[i]);
        }

        std::vector<std::vector<float>> silence (2, std::vector<float> (32));
        instance.process (silence, 32, &changes);
    }

    static void expectNoneInside (const std::vector<RestartRecorder::Restart>& restarts)
    {
        for (const auto& restart : restarts)
            EXPECT_FALSE (restart.insideSetComponentState)
                << "restartComponent came from inside setComponentState: a host that holds a lock across the call "
                   "which its restartComponent takes (Ardour 7.3 loading a preset) hangs for good";
    }
};

// Values that every parameter takes exactly (rate: its ends; depth 50 %, feedback 45 %, mix 25 %),
// and others to move away from them first.
constexpr std::array<double, 4> saved { 1.0, 0.5, 0.75, 0.25 };
constexpr std::array<double, 4> others { 0.0, 0.1, 0.2, 0.9 };

TEST_F (ControllerRestartTest, ValuesAreRestoredWhenItReturnsAndTheHostIsToldJustAfter)
{
    auto instance = createInstance();
    const auto ids = parameterIds (*instance->controller);
    ASSERT_EQ (ids.size(), 4u);

    setValues (*instance, ids, saved);
    const auto state = instance->saveState();
    setValues (*instance, ids, others);
    runMessageLoop (20);
    recorder.take();

    MemoryStream stream (state);
    ASSERT_EQ (instance->component->setState (&stream), kResultTrue);
    setComponentState (*instance, state);

    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_NEAR (instance->normalised (ids[i]), saved[i], 1.0e-6) << "parameter " << i << ", read right after setComponentState";

    expectNoneInside (recorder.take());

    ASSERT_TRUE (waitForRestarts (1)) << "no restartComponent within " << timeLimit.count()
                                      << " s after setComponentState returned, with the host's message loop running";
    runMessageLoop (50);
    const auto restarts = recorder.take();
    ASSERT_EQ (restarts.size(), 1u);
    EXPECT_EQ (restarts[0].flags, moduletests::knownClientBehaviour.stateLoadRestartFlags);
    EXPECT_TRUE (restarts[0].duringMessageLoop || restarts[0].onPluginThread) << "the restart came during another call into the plug-in";
    expectNoneInside (restarts);

    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_NEAR (instance->normalised (ids[i]), saved[i], 1.0e-6) << "parameter " << i << ", after the restart";
}

TEST_F (ControllerRestartTest, RestoresInARowAreToldAsOne)
{
    auto instance = createInstance();
    const auto ids = parameterIds (*instance->controller);
    ASSERT_EQ (ids.size(), 4u);
    const auto state = instance->saveState();

    for (int i = 0; i < 3; ++i)
        setComponentState (*instance, state);

    ASSERT_TRUE (waitForRestarts (1)) << "no restartComponent within " << timeLimit.count() << " s after three setComponentState calls";
    runMessageLoop (50);
    const auto restarts = recorder.take();
    expectNoneInside (restarts);

    for (const auto& restart : restarts)
        EXPECT_EQ (restart.flags, moduletests::knownClientBehaviour.stateLoadRestartFlags);

    // A thread of the plug-in's own may run between two calls; the host's loop does not.
    if (restartsOnPluginThread)
        EXPECT_LE (restarts.size(), 3u);
    else
        EXPECT_EQ (restarts.size(), 1u);
}

TEST_F (ControllerRestartTest, NoRestartOnceTheControllerIsGone)
{
    auto instance = createInstance();

    if (restartsOnPluginThread)
        GTEST_SKIP() << "restarts come on a thread of the plug-in's own here, so one can cross the controller's going; "
                        "checked where the host's message loop delivers them (JUCE 8, Windows)";

    setComponentState (*instance, instance->saveState());
    instance.reset(); // terminated and released before the message loop has run
    recorder.controllerGone = true;

    runMessageLoop (100);
    const auto restarts = recorder.take();
    expectNoneInside (restarts);

    for (const auto& restart : restarts)
        EXPECT_FALSE (restart.afterControllerGone) << "a restart came from a controller that the host had released";
}

} // namespace
