#pragma once

/*  The render: an input file through the hosted plug-in into an output file.
    Included by the renderer's one source unit; everything here has internal linkage. */

#include "FileIdentity.h"
#include "HostedPlugin.h"
#include "InputChecks.h"
#include "Options.h"
#include "StateFile.h"
#include "WholeFile.h"
#include "plugin/JuceCompat.h"

// The component's state goes through the same memory stream as every host of the project's.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include "host/MemoryStream.h"
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <chrono>
#include <cmath>
#include <optional>
#include <unistd.h>
#include <vector>

namespace
{

/*  The render's progress on standard error, only where that is a terminal (and not with
    --quiet): once a render has run for half a second and looks like taking more than two in all,
    one line that updates four times a second with the share done and the time left, cleared when
    the render ends. The output is the same either way. */
class Progress
{
public:
    Progress (juce::int64 totalFrames, bool wanted)
        : total (std::max ((juce::int64) 1, totalFrames)),
          enabled (wanted && isatty (STDERR_FILENO) != 0)
    {
    }

    ~Progress()
    {
        if (shown)
            std::fputs ("\r\033[K", stderr); // the line cleared for whatever comes next
    }

    void update (juce::int64 done)
    {
        if (! enabled)
            return;

        const auto now = Clock::now();

        if (now < nextUpdate)
            return;

        nextUpdate = now + std::chrono::milliseconds (250);
        const auto elapsed = std::chrono::duration<double> (now - started).count();
        const auto fraction = (double) done / (double) total;
        const auto left = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;

        if (! shown && (elapsed < 0.5 || elapsed + left < 2.0))
            return;

        shown = true;
        const auto seconds = (int) std::ceil (left);
        std::fprintf (stderr, "\rglazewheel-render: %3d%% done, %d:%02d left\033[K", (int) (100.0 * fraction), seconds / 60, seconds % 60);
        std::fflush (stderr);
    }

private:
    using Clock = std::chrono::steady_clock;

    const juce::int64 total;
    const bool enabled;
    const Clock::time_point started = Clock::now();
    Clock::time_point nextUpdate = started;
    bool shown = false;
};

/*  Refuses a render that would write a file over another of its files, under whatever name: the
    output or the saved state over the input, the state file or each other. Two writers of one
    file would race for its place, and a file written over an input is lost. (The partial files
    they are written to first are made new, so they can be none of these.) */
inline void refuseSharedFiles (const Options& options)
{
    struct NamedFile
    {
        juce::String what;
        juce::File file;
        bool written;
    };

    std::vector<NamedFile> files;
    const auto add = [&files] (const juce::String& what, const juce::File& file, bool written)
    {
        if (file != juce::File())
            files.push_back ({ what, file, written });
    };

    add ("the input", options.input, false);
    add ("the state file", options.state, false);
    add ("the output", options.output, true);
    add ("the saved state", options.saveState, true);

    for (size_t w = 0; w < files.size(); ++w)
        if (files[w].written)
            for (size_t other = 0; other < w; ++other)
                if (isSameFile (files[other].file, files[w].file))
                    throw Failure { files[w].what + " would overwrite " + files[other].what };
}

/** Loads the --state file into the plug-in, or refuses it (StateFile.h). */
inline void loadStateFile (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    auto state = readStateFile (file);
    auto* component = componentOf (plugin);
    host::MemoryStream own;

    if (component == nullptr || component->getState (&own) != Steinberg::kResultOk)
        throw Failure { "the plug-in gives no state of its own, so it takes none from " + file.getFullPathName() };

    if (isVstPreset (state))
    {
        auto preset = readVstPreset (state, file.getFullPathName());
        const auto ownClass = presetClassIdOf (plugin);

        if (preset.classId != ownClass)
            throw Failure { "cannot use the VST3 preset " + file.getFullPathName() + ": it is for the plug-in with class ID "
                            + preset.classId + ", not this one's " + ownClass };

        state = std::move (preset.componentState);
    }

    if (const auto why = whyIgnored (state, juce::MemoryBlock (own.bytes.data(), own.bytes.size())))
        throw Failure { "the plug-in would ignore the state in " + file.getFullPathName() + ": " + *why };

    host::MemoryStream stream (std::vector<Steinberg::uint8> (state.begin(), state.end()));

    if (component->setState (&stream) != Steinberg::kResultOk)
        throw Failure { "the plug-in refused the state in " + file.getFullPathName() };
}

inline void render (const Options& options)
{
    refuseSharedFiles (options);

    // What is at the output's place is refused before the plug-in is loaded (and again when the
    // file is made, and when it is put in place).
    WholeFiles::placeOf (options.output.getFullPathName().toStdString());

    if (options.saveState != juce::File())
        WholeFiles::placeOf (options.saveState.getFullPathName().toStdString());

    if (! options.input.existsAsFile())
        throw Failure { "no input file " + options.input.getFullPathName() };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));

    if (reader == nullptr)
        throw Failure { "cannot read " + options.input.getFullPathName() + " (not a WAV, AIFF, FLAC or Ogg file?)" };

    checkInputFormat (options.input, *reader);
    const auto channels = (int) reader->numChannels;
    const auto sampleRate = reader->sampleRate;
    const auto inputFrames = inputFramesToRender (options.input, *reader);
    auto plugin = loadPlugin (options.plugin, sampleRate, options.block);

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses = { set };
    layout.outputBuses = { set };

    if (! plugin->setBusesLayout (layout))
        throw Failure { "the plug-in does not process " + juce::String (channels == 1 ? "mono" : "stereo") };

    plugin->prepareToPlay (sampleRate, options.block);

    if (options.state != juce::File())
        loadStateFile (*plugin, options.state);

    applyParameters (*plugin, options.values);

    if (auto* bypass = plugin->getBypassParameter(); bypass != nullptr && options.bypass)
        bypass->setValueNotifyingHost (1.0f);

    // Deliver the settings, then activate again, so that the engine starts at them rather than
    // gliding to them from the defaults.
    juce::AudioBuffer<float> buffer (channels, options.block);
    juce::MidiBuffer midi;
    {
        juce::AudioBuffer<float> empty (channels, 0);
        plugin->processBlock (empty, midi);
    }
    plugin->releaseResources();
    plugin->prepareToPlay (sampleRate, options.block);

    const auto tailSeconds = tailSecondsOf (options, plugin->getTailLengthSeconds());
    const auto total = outputFrames (inputFrames, (juce::int64) std::llround (tailSeconds * sampleRate), channels, options.bits);

    // The output, then the saved state: both are put in place together once the render is
    // whole, the state after the output, so that a failed render leaves neither. The state is
    // written now, so that a refused write costs no render.
    WholeFiles::Batch batch;
    WholeFile result (batch, options.output);
    std::optional<WholeFile> savedState;

    if (options.saveState != juce::File())
    {
        host::MemoryStream stream;

        if (auto* component = componentOf (*plugin); component == nullptr || component->getState (&stream) != Steinberg::kResultOk)
            throw Failure { "the plug-in gave no state to save to " + options.saveState.getFullPathName() };

        savedState.emplace (batch, options.saveState).write (juce::MemoryBlock (stream.bytes.data(), stream.bytes.size()));
    }

    {
        auto writer = JuceCompat::createWavWriter (result.createStream(), sampleRate, channels, options.bits);

        if (writer == nullptr)
            throw Failure { "cannot write a " + juce::String (options.bits) + "-bit WAV at " + juce::String (sampleRate) + " Hz" };

        Progress progress (total, ! options.quiet);
        const auto bypassed = options.bypass && plugin->getBypassParameter() == nullptr;

        for (juce::int64 position = 0; position < total; position += options.block)
        {
            const auto count = (int) juce::jmin ((juce::int64) options.block, total - position);
            buffer.setSize (channels, count, false, false, true);
            buffer.clear();

            if (position < inputFrames
                && ! reader->read (&buffer, 0, (int) juce::jmin ((juce::int64) count, inputFrames - position), position, true, true))
                throw Failure { "reading " + options.input.getFullPathName() + " failed" };

            if (bypassed)
                plugin->processBlockBypassed (buffer, midi);
            else
                plugin->processBlock (buffer, midi);

            if (! writer->writeFromAudioSampleBuffer (buffer, 0, count))
            {
                result.markFailed();
                break;
            }

            progress.update (position + count);
        }
    } // the writer completes the header and closes the file here

    plugin->releaseResources();
    result.throwIfFailed();
    batch.commit();
}

} // namespace
