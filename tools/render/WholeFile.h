#pragma once

/*  The renderer's whole-file writer. Included by the renderer's one source unit; everything here
    has internal linkage. */

#include "Failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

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
          partial (partialFileOf (targetFile))
    {
        // Refused now rather than by the rename at the end, when another file may be in place already.
        if (target.isDirectory())
            throw Failure { "cannot write " + target.getFullPathName() + ": it is a folder" };
    }

    /** The hidden file beside a target that its bytes go to first. */
    static juce::File partialFileOf (const juce::File& target)
    {
        return target.getSiblingFile ("." + target.getFileName() + ".partial");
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

} // namespace
