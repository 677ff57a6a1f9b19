/*
    glazewheel-render: runs a VST3 bundle over an audio file, as a host would, and writes the result.

        glazewheel-render [options] INPUT OUTPUT.wav
        glazewheel-render --list
        glazewheel-render --make-demo DIRECTORY
        glazewheel-render --help

    The plug-in is loaded through JUCE's VST3 hosting and the bundle's exported factory; nothing of
    the plug-in's own code is linked in. Its parameter table names the parameter IDs it knows.
*/

#include "plugin/ParameterTable.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace
{

//==============================================================================
/*  Where the JUCE versions we build against differ. */
namespace JuceCompat
{
    std::unique_ptr<juce::AudioFormatWriter> createWavWriter (std::unique_ptr<juce::OutputStream> stream,
                                                              double sampleRate, int numChannels, int bits)
    {
        juce::WavAudioFormat wav;

#if JUCE_MAJOR_VERSION >= 8
        const auto options = juce::AudioFormatWriterOptions {}.withSampleRate (sampleRate).withNumChannels (numChannels).withBitsPerSample (bits);
        return wav.createWriterFor (stream, options);
#else
        if (auto* writer = wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0))
        {
            stream.release(); // the writer owns it now
            return std::unique_ptr<juce::AudioFormatWriter> (writer);
        }

        return {};
#endif
    }
}

//==============================================================================
/** A failure to report: one line on standard error and a non-zero exit. */
struct Failure
{
    juce::String message;
};

//==============================================================================
/*  A file that is either written whole or not at all. The bytes go to a hidden partial file beside
    the target; every write is checked, including the ones whose results the WAV writer ignores
    (the header and pad byte it completes when it closes); the file is synced to disk; and only
    then is it renamed over the target, so that a crash cannot leave a short or empty file under
    the target's name either. On any failure the partial file is removed and the target left alone.
*/
class WholeFile
{
public:
    explicit WholeFile (const juce::File& targetFile)
        : target (targetFile),
          partial (targetFile.getSiblingFile ("." + targetFile.getFileName() + ".partial"))
    {
        // Refused now rather than by the rename at the end, when another file may be in place already.
        if (target.isDirectory())
            throw Failure { "cannot write " + target.getFullPathName() + ": it is a folder" };
    }

    ~WholeFile()
    {
        if (! committed)
            partial.deleteFile();
    }

    /** The stream to write through. It may be handed to a writer that owns it, but must be gone
        before commit(). */
    std::unique_ptr<juce::OutputStream> createStream() { return std::make_unique<Stream> (*this); }

    /** Renames the finished file over the target, or throws the first failure. */
    void commit()
    {
        if (openStreams != 0)
            throw Failure { "internal error: " + target.getFullPathName() + " committed while still open" };

        throwIfFailed();

        // rename replaces the target in one step; File::moveFileTo deletes it first.
        if (std::rename (partial.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            throw Failure { "cannot move the result to " + target.getFullPathName() + ": " + juce::String (std::strerror (errno)) };

        committed = true;
    }

    /** Writes the bytes to the partial file, or throws the failure; commit() puts them in place. */
    void write (const juce::MemoryBlock& bytes)
    {
        createStream()->write (bytes.getData(), bytes.getSize());
        throwIfFailed();
    }

    /** Records a failure, so that commit() throws: the stream's own, or a writer's refusal that the
        stream did not see. The first reason given is the one reported. */
    void markFailed (const juce::String& why = {})
    {
        failed = true;

        if (reason.isEmpty())
            reason = why;
    }

private:
    void throwIfFailed() const
    {
        if (failed)
            throw Failure { "writing " + target.getFullPathName() + " failed"
                            + (reason.isNotEmpty() ? ": " + reason : juce::String()) };
    }

    /*  Unbuffered, so that every write's result is known when it is made: JUCE's buffered stream
        does not report a short write when it flushes its buffer, nor at all when it is destroyed. */
    class Stream final : public juce::OutputStream
    {
    public:
        explicit Stream (WholeFile& ownerFile) : owner (ownerFile), file (owner.partial, 0)
        {
            ++owner.openStreams;

            // A partial file left by a crash is overwritten, not appended to.
            check (file.openedOk() && file.setPosition (0) && file.truncate().wasOk());
        }

        ~Stream() override
        {
            flush();
            --owner.openStreams;
        }

        bool write (const void* data, size_t numBytes) override
        {
            auto* bytes = static_cast<const char*> (data);

            // A file takes part of a write only when the next would fail (a full disk, a size
            // limit); writing the rest brings out the reason.
            while (numBytes > 0)
            {
                const auto before = file.getPosition();

                if (file.write (bytes, numBytes))
                    return true;

                const auto written = (size_t) (file.getPosition() - before);

                if (written == 0)
                    return check (false);

                bytes += written;
                numBytes -= written;
            }

            return true;
        }

        bool setPosition (juce::int64 newPosition) override { return check (file.setPosition (newPosition)); }
        juce::int64 getPosition() override { return file.getPosition(); }

        /** Syncs the file to disk (there is no buffer to empty). */
        void flush() override
        {
            file.flush();
            check (file.getStatus().wasOk());
        }

    private:
        bool check (bool ok)
        {
            if (! ok)
                owner.markFailed (file.getStatus().getErrorMessage());

            return ok;
        }

        WholeFile& owner;
        juce::FileOutputStream file;
    };

    juce::File target, partial;
    bool failed = false, committed = false;
    juce::String reason;
    int openStreams = 0;

    JUCE_DECLARE_NON_COPYABLE (WholeFile)
};

/** A `--ID VALUE` pair for a parameter; the ID is checked against the loaded plug-in. */
struct ParameterValue
{
    juce::String id;
    std::optional<juce::String> text; // empty when the ID came last, with no value after it
};

struct Options
{
    juce::File input, output, plugin, state, saveState, demoDirectory;
    juce::StringArray files; // the arguments that are not options: an input and an output
    std::vector<ParameterValue> values;
    bool bypass = false, list = false, makeDemo = false, help = false;
    int block = 512, bits = 32;
    std::optional<double> tail;
};

const char* usage = "usage: glazewheel-render [--plugin BUNDLE] [--rate HZ] [--depth %] [--feedback %] [--mix %]\n"
                    "                         [--bypass] [--block N] [--tail SECONDS] [--bits 16|24|32]\n"
                    "                         [--state FILE] [--save-state FILE] INPUT OUTPUT.wav\n"
                    "       glazewheel-render [--plugin BUNDLE] --list\n"
                    "       glazewheel-render --make-demo DIRECTORY\n"
                    "       glazewheel-render --help\n"
                    "Parameters are given by ID in their own units (--list shows them). The output file\n"
                    "appears only once every byte of it is written and synced to disk; on any failure\n"
                    "the tool exits non-zero and leaves no output file.\n";

double parseNumber (const juce::String& option, const juce::String& text)
{
    auto cursor = text.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue (cursor);

    if (text.isEmpty() || ! cursor.isEmpty() || ! std::isfinite (value))
        throw Failure { option + " needs a number, not \"" + text + "\"" };

    return value;
}

int parseWholeNumber (const juce::String& option, const juce::String& text, int lowest, int highest)
{
    const auto value = text.getLargeIntValue();

    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9 || value < lowest || value > highest)
        throw Failure { option + " takes a whole number from " + juce::String (lowest) + " to " + juce::String (highest) };

    return (int) value;
}

Options parseArguments (const juce::StringArray& args)
{
    Options options;
    // By default, the bundle this build made: three levels above its shared object.
    options.plugin = juce::File (GLAZEWHEEL_BUILT_PLUGIN).getParentDirectory().getParentDirectory().getParentDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        const auto next = [&]
        {
            if (i + 1 >= args.size())
                throw Failure { arg + " needs a value" };

            return args[++i];
        };

        const auto path = [&]
        { return juce::File::getCurrentWorkingDirectory().getChildFile (next()); };

        // The tool's own options first: any other --word is a parameter ID.
        if (arg == "-h" || arg == "--help")
        {
            options.help = true;
            return options;
        }

        if (arg == "--plugin")
            options.plugin = path();
        else if (arg == "--state")
            options.state = path();
        else if (arg == "--save-state")
            options.saveState = path();
        else if (arg == "--bypass")
            options.bypass = true;
        else if (arg == "--list")
            options.list = true;
        else if (arg == "--make-demo")
        {
            options.makeDemo = true;
            options.demoDirectory = path();
        }
        else if (arg == "--tail")
        {
            options.tail = parseNumber (arg, next());

            if (*options.tail < 0.0)
                throw Failure { "--tail cannot be negative" };
        }
        else if (arg == "--block")
        {
            options.block = parseWholeNumber (arg, next(), 1, 65536);
        }
        else if (arg == "--bits")
        {
            options.bits = parseWholeNumber (arg, next(), 16, 32);

            if (options.bits != 16 && options.bits != 24 && options.bits != 32)
                throw Failure { "--bits takes 16, 24 or 32" };
        }
        else if (arg.startsWith ("--") && arg.length() > 2)
        {
            ParameterValue value { arg.substring (2), {} };

            if (i + 1 < args.size())
                value.text = args[++i];

            options.values.push_back (value);
        }
        else
        {
            options.files.add (arg);
        }
    }

    // Any other number of files is refused by refuseFileCount(), which needs the plug-in.
    if (options.files.size() == 2)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        options.input = cwd.getChildFile (options.files[0]);
        options.output = cwd.getChildFile (options.files[1]);
    }

    return options;
}

//==============================================================================
/** A memory stream for the VST3 component's state. */
class StateStream final : public Steinberg::IBStream
{
public:
    explicit StateStream (juce::MemoryBlock initial = {}) : data (std::move (initial)) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID targetIid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (targetIid, Steinberg::IBStream::iid)
            || Steinberg::FUnknownPrivate::iidEqual (targetIid, Steinberg::FUnknown::iid))
        {
            *obj = this;
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto count = (size_t) juce::jlimit ((Steinberg::int64) 0, (Steinberg::int64) data.getSize() - position, (Steinberg::int64) numBytes);
        if (count > 0)
            std::memcpy (buffer, data.begin() + position, count);

        position += (Steinberg::int64) count;

        if (numBytesRead != nullptr)
            *numBytesRead = (Steinberg::int32) count;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;

        if ((Steinberg::int64) data.getSize() < position + numBytes)
            data.setSize ((size_t) (position + numBytes));

        if (numBytes > 0)
            std::memcpy (data.begin() + position, buffer, (size_t) numBytes);

        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? position : (Steinberg::int64) data.getSize());

        if (base + pos < 0)
            return Steinberg::kInvalidArgument;

        position = base + pos;

        if (result != nullptr)
            *result = position;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;

        return Steinberg::kResultOk;
    }

    juce::MemoryBlock data;
    Steinberg::int64 position = 0;
};

/** The hosted plug-in's VST3 component, for its state as a DAW stores it. */
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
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

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int block)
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
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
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

juce::String idForDisplay (juce::AudioProcessorParameter& p)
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
juce::Range<double> rangeOf (juce::AudioProcessorParameter& p)
{
    return { p.getText (0.0f, 64).getDoubleValue(), p.getText (1.0f, 64).getDoubleValue() };
}

/** The parameters a user can set, as options: "--rate, --depth, --feedback, --mix". */
juce::String parameterOptionsOf (juce::AudioPluginInstance& instance)
{
    juce::StringArray options;

    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter())
            if (const auto id = idForDisplay (*p); id.isNotEmpty())
                options.add ("--" + id);

    return options.joinIntoString (", ");
}

/** Sets the parameters given on the command line, or throws for the first unknown ID or bad value. */
void applyParameters (juce::AudioPluginInstance& instance, const std::vector<ParameterValue>& values)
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
std::unique_ptr<juce::AudioPluginInstance> inspectPlugin (const juce::File& bundle)
{
    return loadPlugin (bundle, 48000.0, 512);
}

/*  Refuses a command line without exactly an input and an output file. A mistyped option before
    the files takes the next argument as its value, so the parameters are checked first: the typo
    is named in one line, wherever it stands. */
[[noreturn]] void refuseFileCount (const Options& options)
{
    if (! options.values.empty())
        applyParameters (*inspectPlugin (options.plugin), options.values);

    throw Failure { juce::String ("expected an input and an output file\n") + usage };
}

void listPlugin (juce::AudioPluginInstance& instance)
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

//==============================================================================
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

void render (const Options& options)
{
    if (options.input == options.output || options.input.getLinkedTarget() == options.output.getLinkedTarget())
        throw Failure { "the output would overwrite the input" };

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
        StateStream stream (bytes);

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
        StateStream stream;

        if (auto* component = componentOf (*plugin); component == nullptr || component->getState (&stream) != Steinberg::kResultOk)
            throw Failure { "the plug-in gave no state to save to " + options.saveState.getFullPathName() };

        savedState.emplace (options.saveState).write (stream.data);
    }

    const auto tailSeconds = options.tail.value_or (plugin->getTailLengthSeconds());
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

//==============================================================================
/*  The demo's input: a bar of synthesised drums under a sawtooth chord, and white noise, in which
    the flanger's comb notches show as sweeping stripes. */
void writeDemoInputs (const juce::File& directory)
{
    if (! directory.createDirectory())
        throw Failure { "cannot create " + directory.getFullPathName() };

    constexpr double rate = 48000.0;
    const auto write = [&] (const juce::String& name, const juce::AudioBuffer<float>& audio)
    {
        WholeFile file (directory.getChildFile (name));
        {
            auto writer = JuceCompat::createWavWriter (file.createStream(), rate, audio.getNumChannels(), 24);

            if (writer == nullptr)
                throw Failure { "cannot write a 24-bit WAV at " + juce::String (rate) + " Hz" };

            if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
                file.markFailed();
        }
        file.commit();
    };

    juce::Random random (2026);
    const auto pi = juce::MathConstants<double>::pi;

    // 120 bpm, one 4/4 bar twice: kick on 1 and 3, snare on 2 and 4, hats on every eighth.
    const auto beat = (int) (rate / 2.0);
    juce::AudioBuffer<float> groove (2, beat * 8);
    groove.clear();

    for (int b = 0; b < 8; ++b)
    {
        for (int k = 0; k < beat; ++k)
        {
            const auto t = k / rate;
            auto s = 0.0;

            if (b % 2 == 0)
                s += 0.9 * std::sin (2.0 * pi * (50.0 * t + 60.0 * (1.0 - std::exp (-t * 30.0)) / 30.0)) * std::exp (-t * 9.0);
            else
                s += 0.5 * (random.nextFloat() * 2.0 - 1.0) * std::exp (-t * 18.0);

            if (k % (beat / 2) < (int) (rate * 0.03))
                s += 0.15 * (random.nextFloat() * 2.0 - 1.0) * std::exp (-(k % (beat / 2)) / rate * 120.0);

            // A low sawtooth triad (A, C sharp, E), slightly detuned between the channels.
            const auto absolute = (b * beat + k) / rate;
            double chordL = 0.0, chordR = 0.0;

            for (const auto f : { 110.0, 138.59, 164.81 })
            {
                chordL += 2.0 * std::fmod (absolute * f, 1.0) - 1.0;
                chordR += 2.0 * std::fmod (absolute * f * 1.003, 1.0) - 1.0;
            }

            groove.setSample (0, b * beat + k, (float) (0.6 * s + 0.08 * chordL));
            groove.setSample (1, b * beat + k, (float) (0.6 * s + 0.08 * chordR));
        }
    }

    write ("groove.wav", groove);

    juce::AudioBuffer<float> noise (2, (int) (rate * 4.0));

    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < noise.getNumSamples(); ++k)
            noise.setSample (ch, k, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    write ("noise.wav", noise);
}

} // namespace

//==============================================================================
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    try
    {
        juce::StringArray args;

        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));

        const auto options = parseArguments (args);

        if (options.help)
        {
            std::fputs (usage, stdout);
        }
        else if (options.makeDemo)
        {
            writeDemoInputs (options.demoDirectory);
        }
        else if (options.list)
        {
            listPlugin (*inspectPlugin (options.plugin));
        }
        else if (options.files.size() != 2)
        {
            refuseFileCount (options);
        }
        else
        {
            render (options);
        }

        if (std::fflush (stdout) != 0 || std::ferror (stdout) != 0)
            throw Failure { "cannot write to standard output" };
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "glazewheel-render: %s\n", failure.message.toRawUTF8());
        return 1;
    }

    return 0;
}
