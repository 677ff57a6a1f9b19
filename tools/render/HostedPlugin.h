#pragma once

/*  The plug-in, hosted through JUCE's VST3 hosting: loading it, finding and setting its parameters,
    listing them, and its VST3 component.
    Included by the renderer's one source unit; everything here has internal linkage. */

#include "Options.h"
#include "plugin/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{

/** The hosted plug-in's VST3 component, for its state as a DAW stores it. */
inline Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    Visitor visitor;
    instance.getExtensions (visitor);
    return visitor.component;
}

/** The class ID that the hosted plug-in's own VST3 presets carry (32 hex digits), read from the
    header of one that JUCE's hosting writes of it; empty when it writes none. */
inline juce::String presetClassIdOf (juce::AudioPluginInstance& instance)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    };

    Visitor visitor;
    instance.getExtensions (visitor);

    if (visitor.preset.getSize() < 40)
        return {};

    return juce::String (juce::CharPointer_ASCII (static_cast<const char*> (visitor.preset.getData()) + 8), 32);
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int block)
{
    if (! bundle.exists())
        throw Failure { "no plug-in at " + bundle.getFullPathName() };

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
        throw Failure { "not a loadable VST3 bundle: " + bundle.getFullPathName() };

    juce::String error;
    auto instance = formats.createPluginInstance (*found[0], sampleRate, block, error);

    if (instance == nullptr)
        throw Failure { "the plug-in in " + bundle.getFullPathName() + " did not load: " + error };

    return instance;
}

/** The hosted parameter for an ID: an ID of the parameter table, or a VST3 parameter ID in decimal. */
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    juce::String wanted = id;

    for (const auto& row : glazewheel::parameterTable)
        if (id == row.id)
            wanted = juce::String (glazewheel::vst3ParameterId (row.id));

    for (auto* p : instance.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == wanted)
                return p;

    return nullptr;
}

inline juce::String idForDisplay (juce::AudioProcessorParameter& p)
{
    auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p);

    if (withId == nullptr)
        return {};

    for (const auto& row : glazewheel::parameterTable)
        if (withId->getParameterID() == juce::String (glazewheel::vst3ParameterId (row.id)))
            return row.id;

    return withId->getParameterID();
}

/** A parameter's range in its own units, read from the texts of its ends. */
inline juce::Range<double> rangeOf (juce::AudioProcessorParameter& p)
{
    return { p.getText (0.0f, 64).getDoubleValue(), p.getText (1.0f, 64).getDoubleValue() };
}

/** The parameters a user can set, as options: "--rate, --depth, --feedback, --mix". */
inline juce::String parameterOptionsOf (juce::AudioPluginInstance& instance)
{
    juce::StringArray options;

    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter())
            if (const auto id = idForDisplay (*p); id.isNotEmpty())
                options.add ("--" + id);

    return options.joinIntoString (", ");
}

/** Sets the parameters given on the command line, or throws for the first unknown ID or bad value. */
inline void applyParameters (juce::AudioPluginInstance& instance, const std::vector<ParameterValue>& values)
{
    for (const auto& [id, text] : values)
    {
        auto* p = findParameter (instance, id);

        if (p == nullptr)
            throw Failure { "unknown option --" + id + " (see --help); the plug-in's parameters are " + parameterOptionsOf (instance) };

        if (! text.has_value())
            throw Failure { "--" + id + " needs a value" };

        const auto value = parseNumber ("--" + id, *text);
        const auto range = rangeOf (*p);

        if (value < range.getStart() - 1.0e-9 || value > range.getEnd() + 1.0e-9)
            throw Failure { "--" + id + " " + juce::String (value) + " is outside " + p->getName (64) + "'s range, "
                            + p->getText (0.0f, 64) + " to " + p->getText (1.0f, 64) };

        p->setValueNotifyingHost (p->getValueForText (juce::String (value)));
    }
}

/** The plug-in loaded only to look at it: its description and parameters. */
inline std::unique_ptr<juce::AudioPluginInstance> inspectPlugin (const juce::File& bundle)
{
    return loadPlugin (bundle, 48000.0, 512);
}

inline void listPlugin (juce::AudioPluginInstance& instance)
{
    const auto desc = instance.getPluginDescription();
    std::printf ("%s %s by %s (%s)\n", desc.name.toRawUTF8(), desc.version.toRawUTF8(),
                 desc.manufacturerName.toRawUTF8(), desc.category.toRawUTF8());

    for (auto* p : instance.getParameters())
    {
        if (p == instance.getBypassParameter())
        {
            std::printf ("  %-10s %-14s on or off (--bypass)\n", "bypass", p->getName (64).toRawUTF8());
            continue;
        }

        std::printf ("  %-10s %-14s %s to %s, default %s\n", idForDisplay (*p).toRawUTF8(), p->getName (64).toRawUTF8(),
                     p->getText (0.0f, 64).toRawUTF8(), p->getText (1.0f, 64).toRawUTF8(),
                     p->getText (p->getDefaultValue(), 64).toRawUTF8());
    }
}

} // namespace
