#pragma once

/*  The render: an input file through the hosted plug-in into an output file.
    Included by the renderer's one source unit; everything here has internal linkage. */

#include "FileIdentity.h"
#include "HostedPlugin.h"
#include "JuceCompat.h"
#include "Options.h"
#include "WholeFile.h"

// The component's state goes through the same memory stream as every host of the project's.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include "host/MemoryStream.h"
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <optional>
#include <unistd.h>
#include <vector>

namespace
{

/** A progress bar on standard error, drawn only for a terminal. */
class Progress
{
public:
    Progress (juce::int64 total, bool wanted) : totalSamples (total), enabled (wanted && isatty (STDERR_FILENO) != 0) {}

    void update (juce::int64 done)
    {
        if (! enabled)
            return;

        const auto percent = (int) (100 * done / juce::jmax ((juce::int64) 1, totalSamples));

        if (percent == lastPercent)
            return;

        lastPercent = percent;
        const auto filled = percent * 40 / 100;
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (40 - filled), ' ').c_str(), percent);

        if (percent == 100)
            std::fputc ('\n', stderr);
    }

private:
    juce::int64 totalSamples;
    bool enabled;
    int lastPercent = -1;
};

/*  Refuses a render that would write a file over another of its files, under whatever name: the
    output or the saved state over the input, the state file or each other, or the partial file
    that either is written to first over any of those. Two writers of one file would share its
    partial file, and a file written over an input is lost. */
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

    for (size_t i = 0, named = files.size(); i < named; ++i)
        if (files[i].written)
            add (files[i].what + "'s partial file", WholeFile::partialFileOf (files[i].file), true);

    for (size_t w = 0; w < files.size(); ++w)
        if (files[w].written)
            for (size_t other = 0; other < w; ++other)
                if (isSameFile (files[other].file, files[w].file))
                    throw Failure { files[w].what + " would overwrite " + files[other].what };
}

inline void render (const Options& options)
{
    refuseSharedFiles (options);

    if (! options.input.existsAsFile())
        throw Failure { "no input file " + options.input.getFullPathName() };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));

    if (reader == nullptr)
        throw Failure { "cannot read " + options.input.getFullPathName() + " (not a WAV, AIFF, FLAC or Ogg file?)" };

    const auto channels = (int) reader->numChannels;

    if (channels != 1 && channels != 2)
        throw Failure { "the input has " + juce::String (channels) + " channels; only mono and stereo are processed" };

    const auto sampleRate = reader->sampleRate;
    auto plugin = loadPlugin (options.plugin, sampleRate, options.block);

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses = { set };
    layout.outputBuses = { set };

    if (! plugin->setBusesLayout (layout))
        throw Failure { "the plug-in does not process " + juce::String (channels == 1 ? "mono" : "stereo") };

    plugin->prepareToPlay (sampleRate, options.block);

    if (options.state != juce::File())
    {
        juce::MemoryBlock bytes;

        if (! options.state.loadFileAsData (bytes))
            throw Failure { "cannot read the state file " + options.state.getFullPathName() };

        auto* component = componentOf (*plugin);
        host::MemoryStream stream (std::vector<Steinberg::uint8> (bytes.begin(), bytes.end()));

        if (component == nullptr || component->setState (&stream) != Steinberg::kResultOk)
            throw Failure { "the plug-in refused the state in " + options.state.getFullPathName() };
    }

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

    // The state is written now, so that a refused write costs no render, but put in place only
    // once the output is: a failed render leaves neither.
    std::optional<WholeFile> savedState;

    if (options.saveState != juce::File())
    {
        host::MemoryStream stream;

        if (auto* component = componentOf (*plugin); component == nullptr || component->getState (&stream) != Steinberg::kResultOk)
            throw Failure { "the plug-in gave no state to save to " + options.saveState.getFullPathName() };

        savedState.emplace (options.saveState).write (juce::MemoryBlock (stream.bytes.data(), stream.bytes.size()));
    }

    const auto tailSeconds = tailSecondsOf (options, plugin->getTailLengthSeconds());
    const auto tailSamples = (juce::int64) std::llround (tailSeconds * sampleRate);
    const auto total = reader->lengthInSamples + tailSamples;

    WholeFile result (options.output);
    {
        auto writer = JuceCompat::createWavWriter (result.createStream(), sampleRate, channels, options.bits);

        if (writer == nullptr)
            throw Failure { "cannot write a " + juce::String (options.bits) + "-bit WAV at " + juce::String (sampleRate) + " Hz" };

        Progress progress (total, total > (juce::int64) (10.0 * sampleRate));
        const auto bypassed = options.bypass && plugin->getBypassParameter() == nullptr;

        for (juce::int64 position = 0; position < total; position += options.block)
        {
            const auto count = (int) juce::jmin ((juce::int64) options.block, total - position);
            buffer.setSize (channels, count, false, false, true);
            buffer.clear();

            if (position < reader->lengthInSamples
                && ! reader->read (&buffer, 0, (int) juce::jmin ((juce::int64) count, reader->lengthInSamples - position), position, true, true))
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
    result.commit();

    if (savedState.has_value())
        savedState->commit();
}

} // namespace
