#pragma once

/*
    The processor's parameters as LV2 input control ports, for the build's copy of JUCE's LV2
    client (Lv2Edits.cmake), which hooks these in: the ports' data in dsp.ttl, the host's buffers
    at connect_port, their values at every run, and the UI's writes of the editor's changes.

    JUCE offers the parameters only as LV2 patch parameters, set through atom messages, which
    hosts that know only control ports (Audacity, lv2file, jalv's console, pedalboards) cannot
    reach. Here each parameter is a control port instead, in the processor's order, with its ID as
    the port's symbol, its name (less the unit), range, default and unit.

    The host owns the values. A port's value is taken when it differs from the value last taken from
    that port, so the latest thing the host did wins: a port it moved, or a state it restored (whose
    values stay until the host moves the port again, as in a session saved before the parameters
    were ports, which holds the values in the state alone). A host that restores a state before it
    connects the ports (lv2file, which then sets the ports a command line names) cannot be asked
    what the ports held at the restore: there a port's first value is taken unless it is the port's
    default, which is what a host that has not set it gives it. The values at the first run after
    activation are the starting values: the processor is prepared again with them, without a glide
    from the values of the activation. That second preparation is at the rate and block size the
    instance was made with, which LV2 never changes, so it allocates nothing (the processor
    allocates only when the sample rate changes its delay line's length).
*/

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace Lv2ControlPorts
{

/** The LV2 unit of a parameter, from the unit its name ends with ("Rate (Hz)"); empty if it
    names none known here. */
inline juce::String unitOf (const juce::String& name)
{
    if (name.endsWith (" (Hz)"))
        return "hz";

    if (name.endsWith (" (%)"))
        return "pc";

    return {};
}

/** A parameter's name less the unit it ends with ("Rate"), which the port gives as its unit: a
    host shows the unit beside the value, and Audacity's scripting and macros name a control by
    its name, which may hold only letters, digits, underscores and spaces there. */
inline juce::String nameWithoutUnit (const juce::String& name)
{
    return name.upToLastOccurrenceOf (" (", false, false);
}

/** Whether text is an LV2 symbol: a letter or underscore, then letters, digits and underscores. */
inline bool isSymbol (const juce::String& text)
{
    return text.isNotEmpty() && ! juce::CharacterFunctions::isDigit (text[0])
           && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

/** Writes the parameters' control ports into the plug-in's port list, from port firstIndex on,
    each closed as the list's last entry. Fails for a parameter that cannot be a port. */
inline juce::Result writePortDescriptions (juce::OutputStream& os, juce::AudioProcessor& processor, int firstIndex)
{
    const auto& parameters = processor.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);

        if (parameter == nullptr)
            return juce::Result::fail ("the parameter at " + juce::String (i) + " has no range to make a control port of");

        const auto symbol = parameter->getParameterID();
        const auto name = parameter->getName (1024);
        const auto unit = unitOf (name);

        if (! isSymbol (symbol) || unit.isEmpty())
            return juce::Result::fail ("the parameter " + symbol + " (" + name + ") needs an ID that is an LV2 symbol and a name "
                                                                                 "that ends in a unit known here");

        const auto& range = parameter->getNormalisableRange();

        if (i > 0)
            os << "\t] , [\n";

        os << "\t\ta lv2:InputPort , lv2:ControlPort ;\n";
        os << "\t\tlv2:index " << firstIndex + i << " ;\n";
        os << "\t\tlv2:symbol \"" << symbol << "\" ;\n";
        os << "\t\tlv2:name \"" << nameWithoutUnit (name) << "\" ;\n";
        os << "\t\tlv2:default " << parameter->convertFrom0to1 (parameter->getDefaultValue()) << " ;\n";
        os << "\t\tlv2:minimum " << range.start << " ;\n";
        os << "\t\tlv2:maximum " << range.end << " ;\n";
        os << "\t\tunits:unit units:" << unit << " ;\n";
    }

    os << "\t] ;\n";
    return juce::Result::ok();
}

//==============================================================================
/** The host's control port of each of the processor's parameters, and the value last taken from
    each. connect, activated, takeHostValues and stateRestored are called as LV2 calls the
    instance, never two at once; lastTaken may be read on any thread. */
class ControlPorts
{
public:
    ControlPorts (juce::AudioProcessor& processorToUse, int firstPortIndex)
        : processor (processorToUse),
          firstIndex (firstPortIndex),
          ports ((size_t) processorToUse.getParameters().size())
    {
        for (size_t i = 0; i < ports.size(); ++i)
        {
            auto& port = ports[i];
            port.parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[(int) i]);

            if (port.parameter != nullptr)
                port.defaultValue = port.parameter->convertFrom0to1 (port.parameter->getDefaultValue());
        }
    }

    int getPortIndex (int parameterIndex) const noexcept { return firstIndex + parameterIndex; }

    /** The parameter whose port has the index, or -1. */
    int getParameterIndex (uint32_t portIndex) const noexcept
    {
        const auto index = (int64_t) portIndex - firstIndex;
        return juce::isPositiveAndBelow (index, (int64_t) ports.size()) ? (int) index : -1;
    }

    /** Takes the host's buffer of a parameter's port; false for any other port. */
    bool connect (uint32_t portIndex, void* data) noexcept
    {
        const auto index = getParameterIndex (portIndex);

        if (index < 0)
            return false;

        ports[(size_t) index].buffer = static_cast<const float*> (data);
        return true;
    }

    void activated() noexcept { startPending = true; }

    /** At the start of each run, before the processor's block: every port whose value differs
        from the one last taken from it sets its parameter (a value that is not a number is taken
        but leaves the parameter as it is); and after an activation the processor starts again
        from the values it now has. Allocates nothing. */
    void takeHostValues() noexcept
    {
        const auto adopt = adoptPending.exchange (false);

        for (auto& port : ports)
        {
            if (port.buffer == nullptr)
                continue;

            const auto value = *port.buffer;

            if (adopt && std::exchange (port.adopt, false) && value == port.defaultValue)
            {
                port.taken.store (value);
                continue;
            }

            if (value == port.taken.load())
                continue;

            port.taken.store (value);

            if (port.parameter == nullptr || ! std::isfinite (value))
                continue;

            const auto normalised = port.parameter->convertTo0to1 (value);

            if (normalised != port.parameter->getValue())
                port.parameter->setValueNotifyingHost (normalised);
        }

        if (std::exchange (startPending, false))
            processor.prepareToPlay (processor.getSampleRate(), processor.getBlockSize());
    }

    /** After the host restores a state: the ports' present values count as taken, so that the
        state's values stay until the host moves a port. A port not connected yet counts its
        first value at a run as taken if it is the port's default. */
    void stateRestored() noexcept
    {
        for (auto& port : ports)
        {
            port.adopt = port.buffer == nullptr;

            if (port.buffer != nullptr)
                port.taken.store (*port.buffer);
        }

        adoptPending = true;
    }

    /** The value last taken from a parameter's port (NaN before the first). */
    float lastTaken (int parameterIndex) const noexcept { return ports[(size_t) parameterIndex].taken.load (std::memory_order_relaxed); }

    int getNumPorts() const noexcept { return (int) ports.size(); }
    juce::AudioProcessor& getProcessor() noexcept { return processor; }

    /** The parameter behind a port, or nullptr where the processor's parameter has no range. */
    juce::RangedAudioParameter* getParameter (int parameterIndex) const noexcept { return ports[(size_t) parameterIndex].parameter; }

private:
    struct Port
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float defaultValue = 0.0f;
        const float* buffer = nullptr;
        std::atomic<float> taken { std::numeric_limits<float>::quiet_NaN() };
        bool adopt = false;
    };

    juce::AudioProcessor& processor;
    const int firstIndex;
    std::vector<Port> ports;
    std::atomic<bool> adoptPending { false };
    bool startPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlPorts)
};

//==============================================================================
/** The UI's side: the editor's changes written to the host's ports through the UI's write
    function, with ui:touch around each gesture where the host offers it. Only changes made on
    the message thread count (the editor's knobs, or a state the host restores there); those a
    run makes came from the ports. The host is called back later, from the message thread, and
    never from inside JUCE's listener callbacks, which hold the processor's listener lock. */
class EditorLink final : private juce::AudioProcessorListener,
                         private juce::AsyncUpdater
{
public:
    EditorLink (ControlPorts& portsToUse, LV2UI_Write_Function writeFunctionToUse, LV2UI_Controller controllerToUse,
                const LV2UI_Touch* touchFeatureToUse)
        : ports (portsToUse),
          writeFunction (writeFunctionToUse),
          controller (controllerToUse),
          touchFeature (touchFeatureToUse)
    {
        ports.getProcessor().addListener (this);
    }

    ~EditorLink() override
    {
        ports.getProcessor().removeListener (this);
        cancelPendingUpdate();
    }

    /** The host's port_event. A port that shows the value the plug-in last took from it, while
        the parameter has another (a state restored since), is given the parameter's value, so
        that the host shows what the plug-in has. The knobs follow the ports through the runs. */
    void portEvent (uint32_t portIndex, uint32_t bufferSize, uint32_t format, const void* buffer)
    {
        const auto index = ports.getParameterIndex (portIndex);

        if (index < 0 || format != 0 || bufferSize != sizeof (float) || buffer == nullptr)
            return;

        float shown = 0.0f;
        std::memcpy (&shown, buffer, sizeof (shown));

        if (shown == ports.lastTaken (index) && shown != currentValue (index))
            queue ({ Event::Kind::value, index });
    }

private:
    struct Event
    {
        enum class Kind
        {
            gestureBegan,
            value,
            gestureEnded
        };

        Kind kind;
        int index;
    };

    float currentValue (int index) const
    {
        auto* parameter = ports.getParameter (index);
        return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
    }

    void queue (Event event)
    {
        // A drag's values come faster than the host is told: the latest is told once.
        const auto repeated = ! pending.empty() && event.kind == Event::Kind::value && pending.back().kind == Event::Kind::value
                              && pending.back().index == event.index;

        if (! repeated)
            pending.push_back (event);

        triggerAsyncUpdate();
    }

    void queueIfOnMessageThread (int index, Event::Kind kind)
    {
        if (juce::isPositiveAndBelow (index, ports.getNumPorts()) && juce::MessageManager::existsAndIsCurrentThread())
            queue ({ kind, index });
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { queueIfOnMessageThread (index, Event::Kind::value); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { queueIfOnMessageThread (index, Event::Kind::gestureBegan); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { queueIfOnMessageThread (index, Event::Kind::gestureEnded); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void handleAsyncUpdate() override
    {
        const auto events = std::exchange (pending, {});

        for (const auto& event : events)
        {
            const auto port = (uint32_t) ports.getPortIndex (event.index);

            if (event.kind == Event::Kind::value)
            {
                // The value as the parameter holds it when the host is told, the latest one.
                const auto value = currentValue (event.index);

                if (writeFunction != nullptr)
                    writeFunction (controller, port, sizeof (value), 0, &value);
            }
            else if (touchFeature != nullptr && touchFeature->touch != nullptr)
            {
                touchFeature->touch (touchFeature->handle, port, event.kind == Event::Kind::gestureBegan);
            }
        }
    }

    ControlPorts& ports;
    const LV2UI_Write_Function writeFunction;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touchFeature;
    std::vector<Event> pending; // the message thread's alone

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorLink)
};

} // namespace Lv2ControlPorts
