#pragma once

/*  The renderer's files as all of Glazewheel's tools write theirs (tools/output/WholeFiles.h): each
    a file of a batch, written beside its place and put there only when the batch is whole. This
    gives JUCE's writers a stream into one, which checks every write, including those whose
    results the WAV writer ignores (the header and pad byte it completes when it closes), and keeps
    the first failure for the batch's commit. Included by the renderer's one source unit;
    everything here has internal linkage. */

#include "Failure.h"
#include "tools/output/WholeFiles.h"

namespace
{

class WholeFile
{
public:
    /** Joins the batch: the file's place is checked and its partial file made now. */
    WholeFile (WholeFiles::Batch& batchToJoin, const juce::File& target)
        : batch (batchToJoin),
          index (batch.add (target.getFullPathName().toStdString()))
    {
    }

    /** The stream to write through, which may be handed to a writer that owns it. */
    std::unique_ptr<juce::OutputStream> createStream() { return std::make_unique<Stream> (*this); }

    /** Writes the bytes, or throws the failure. */
    void write (const juce::MemoryBlock& bytes) { batch.write (index, bytes.getData(), bytes.getSize()); }

    /** Records a failure that the stream did not see (a writer's refusal); the first reason given
        is the one reported. */
    void markFailed (const juce::String& why = {})
    {
        failed = true;

        if (reason.isEmpty())
            reason = why;
    }

    /** Throws the first failure of this file's writes; called before the batch is committed. */
    void throwIfFailed() const
    {
        if (failed)
            throw Failure { reason.isNotEmpty() ? reason : "writing " + juce::String (batch.pathOf (index)) + " failed" };
    }

private:
    class Stream final : public juce::OutputStream
    {
    public:
        explicit Stream (WholeFile& ownerFile) : owner (ownerFile) {}

        bool write (const void* data, size_t numBytes) override
        {
            try
            {
                owner.batch.write (owner.index, data, numBytes);
                position += (juce::int64) numBytes;
                return true;
            }
            catch (const WholeFiles::Failure& failure)
            {
                owner.markFailed (failure.message);
                return false;
            }
        }

        bool setPosition (juce::int64 newPosition) override
        {
            if (lseek (owner.batch.descriptor (owner.index), (off_t) newPosition, SEEK_SET) < 0)
            {
                owner.markFailed ("writing " + juce::String (owner.batch.pathOf (owner.index)) + " failed: " + juce::String (std::strerror (errno)));
                return false;
            }

            position = newPosition;
            return true;
        }

        juce::int64 getPosition() override { return position; }

        /** Nothing to empty: every write goes straight to the file, which the commit syncs. */
        void flush() override {}

    private:
        WholeFile& owner;
        juce::int64 position = 0;
    };

    WholeFiles::Batch& batch;
    const size_t index;
    bool failed = false;
    juce::String reason;

    JUCE_DECLARE_NON_COPYABLE (WholeFile)
};

} // namespace
