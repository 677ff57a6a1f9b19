#pragma once

/*
    The restart that the build's copy of JUCE's VST3 client makes its controller's
    setComponentState hand to JUCE's message thread, instead of calling the host from inside.

    JUCE's controller copies the processor's restored parameter values into its own and then asks
    the host to read them all again (restartComponent with kParamValuesChanged), all inside
    setComponentState. A host may hold a lock across setComponentState that its restartComponent
    takes too: Ardour 7.3 does when it loads a preset, and hangs for good. With this restarter the
    controller's values are restored when setComponentState returns, and the same request with
    the same flags reaches the host just after, from JUCE's message thread (the host's own where the
    host has handed JUCE its run loop, otherwise a thread of JUCE's, as for the client's other
    restarts). Requests that come in a
    row before the message thread runs go out as one, with their flags together. The restarter is
    a member of the controller: a request still pending when the controller goes is dropped.

    It hands the request to the controller's own restartComponentOnMessageThread (JUCE's
    ComponentRestarter::Listener), which asks the controller's component handler of the moment,
    if it has one. The client includes this header after juce_VST3Common.h, which declares that
    listener. It is in a named namespace, as a member's type of a class of JUCE's must be.
*/

#include <juce_events/juce_events.h>

#include <atomic>

namespace ClientRestarts
{
class DeferredRestart final : private juce::AsyncUpdater
{
public:
    explicit DeferredRestart (juce::ComponentRestarter::Listener& controllerToRestart) noexcept
        : controller (controllerToRestart)
    {
    }

    ~DeferredRestart() override { cancelPendingUpdate(); }

    /** Asks for a restart with these flags from the message thread, after the caller returns. */
    void restart (Steinberg::int32 newFlags)
    {
        flags.fetch_or (newFlags);
        triggerAsyncUpdate();
    }

private:
    void handleAsyncUpdate() override { controller.restartComponentOnMessageThread (flags.exchange (0)); }

    juce::ComponentRestarter::Listener& controller;
    std::atomic<Steinberg::int32> flags { 0 };

    JUCE_DECLARE_NON_COPYABLE (DeferredRestart)
};
} // namespace ClientRestarts
