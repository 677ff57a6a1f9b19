#pragma once

/*
    Where the build's copy of JUCE's Linux message queue (InternalMessageQueue in juce_events) keeps
    the messages posted to the message thread, so that posting from the audio thread takes no lock
    and makes no heap call.

    JUCE keeps them in an array under a lock, and the array gives its storage back whenever it
    empties, so a message posted to an empty queue allocates. Host automation with the editor open
    posts from the audio thread in every block: each knob's SliderAttachment posts one message
    (its ParameterAttachment is an AsyncUpdater) when its parameter changes off the message thread.

    Here a message goes into one of a fixed ring of slots, made with the queue, from any thread,
    without a lock or a heap call. Only when every slot is taken (the message thread has not run
    for a long while) does a message go into JUCE's own array under its lock, as before, and so do
    the messages after it until the array is empty again; each thread's messages are delivered in
    the order it posted them, across the two. The ring is a bounded queue of the well-known kind
    with a sequence number in each slot; a slot whose message is still being written holds up the
    messages behind it until it is, and its writer then wakes the message thread.

    The count of wake-up bytes in the queue's socket, which JUCE kept under the same lock, is an
    atomic here (WakeCount).

    It knows nothing of JUCE: the message type (JUCE's MessageManager::MessageBase) is a
    reference-counted object with a Ptr type, the lock has enter() and exit(), and the array has
    add(), removeAndReturn() and isEmpty(). The copy of JUCE's file includes this header first.
*/

#include <array>
#include <atomic>
#include <cstddef>

namespace MessageSlots
{
/** The posted messages: any thread pushes, the message thread pops. A slot holds a reference to
    its message, as JUCE's array does. */
template <typename Message, std::size_t numSlots = 1024>
class Queue
{
public:
    static_assert (numSlots >= 2 && (numSlots & (numSlots - 1)) == 0, "the ring's size is a power of two");

    Queue() noexcept
    {
        for (std::size_t i = 0; i < numSlots; ++i)
            slots[i].sequence.store (i, std::memory_order_relaxed);
    }

    ~Queue()
    {
        Message* left = nullptr;

        while (popFromSlot (left) == Front::message)
            left->decReferenceCount();
    }

    /** Posts a message: into a slot, without a lock or a heap call, unless every slot is taken or
        messages wait in the overflow array; then into the overflow array under its lock. */
    template <typename Lock, typename Overflow>
    void push (Message* message, Lock& lock, Overflow& overflow)
    {
        if (! overflowing.load() && pushToSlot (message))
            return;

        const ScopedEnter<Lock> entered (lock);
        overflowing.store (true);
        overflow.add (message);
    }

    /** The next message for the message thread, or none: when there is none yet, and while the one
        at the front of the ring is still being written (its writer wakes the thread again). */
    template <typename Lock, typename Overflow>
    typename Message::Ptr pop (Lock& lock, Overflow& overflow)
    {
        Message* next = nullptr;
        auto front = popFromSlot (next);

        if (front == Front::empty && overflowing.load())
        {
            // The ring again under the lock: a message that a thread put into a slot before it
            // put one into the array comes first.
            const ScopedEnter<Lock> entered (lock);
            front = popFromSlot (next);

            if (front == Front::empty)
            {
                if (overflow.isEmpty())
                {
                    overflowing.store (false);
                    return {};
                }

                return overflow.removeAndReturn (0);
            }
        }

        // A slot that holds a message never holds null; said here too for GCC 14, which cannot
        // see it through popFromSlot and warns of a write through a null pointer below.
        if (front != Front::message || next == nullptr)
            return {};

        typename Message::Ptr adopted (next);
        next->decReferenceCountWithoutDeleting(); // the slot's reference, now the pointer's
        return adopted;
    }

private:
    enum class Front
    {
        message,
        empty,
        beingWritten
    };

    template <typename Lock>
    struct ScopedEnter
    {
        explicit ScopedEnter (Lock& l) : lock (l) { lock.enter(); }
        ~ScopedEnter() { lock.exit(); }

        Lock& lock;
    };

    bool pushToSlot (Message* message) noexcept
    {
        auto position = pushAt.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& slot = slots[position % numSlots];
            const auto lead = (std::ptrdiff_t) (slot.sequence.load (std::memory_order_acquire) - position);

            if (lead < 0)
                return false; // the slot still holds the message of a lap before: every slot is taken

            if (lead > 0)
            {
                position = pushAt.load (std::memory_order_relaxed); // another thread took this one
            }
            else if (pushAt.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                message->incReferenceCount();
                slot.message = message;
                slot.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
    }

    Front popFromSlot (Message*& message) noexcept
    {
        auto position = popAt.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& slot = slots[position % numSlots];
            const auto lead = (std::ptrdiff_t) (slot.sequence.load (std::memory_order_acquire) - (position + 1));

            if (lead < 0)
                return pushAt.load (std::memory_order_acquire) == position ? Front::empty : Front::beingWritten;

            if (lead > 0)
            {
                position = popAt.load (std::memory_order_relaxed);
            }
            else if (popAt.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                message = slot.message;
                slot.sequence.store (position + numSlots, std::memory_order_release);
                return Front::message;
            }
        }
    }

    struct Slot
    {
        std::atomic<std::size_t> sequence { 0 };
        Message* message = nullptr;
    };

    std::array<Slot, numSlots> slots;
    alignas (64) std::atomic<std::size_t> pushAt { 0 };
    alignas (64) std::atomic<std::size_t> popAt { 0 };
    std::atomic<bool> overflowing { false };
};

//==============================================================================
/** The count of wake-up bytes in the queue's socket, at most `limit`: a writer adds one before it
    writes a byte, unless the socket holds the most already; the reader takes one off before it
    reads one. Each call changes the count with one exchange, even when it leaves it as it is, so
    that a reader's next call sees every message that a writer published before its own. */
template <int limit>
class WakeCount
{
public:
    /** True when the caller is to write a byte. */
    bool raise() noexcept
    {
        auto bytes = count.load();

        while (! count.compare_exchange_weak (bytes, bytes < limit ? bytes + 1 : bytes))
        {
        }

        return bytes < limit;
    }

    /** True when the caller is to read a byte. */
    bool lower() noexcept
    {
        auto bytes = count.load();

        while (! count.compare_exchange_weak (bytes, bytes > 0 ? bytes - 1 : 0))
        {
        }

        return bytes > 0;
    }

private:
    std::atomic<int> count { 0 };
};
} // namespace MessageSlots
