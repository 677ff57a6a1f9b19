// The slots of the build's copy of JUCE's Linux message queue (MessageSlots.h), on their own with
// stand-ins for JUCE's message, lock and array: every message comes out once, each thread's in the
// order it posted them, through the ring and the overflow array alike; a free slot takes no lock;
// what is left at the end is released. Built into the stress tests, so that the thread lane runs
// them under ThreadSanitizer.

#include "juce-client-patch/MessageSlots.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

std::atomic<int> messagesAlive { 0 };

/** JUCE's MessageManager::MessageBase as the slots use it: a reference count and a Ptr type. */
struct Message
{
    Message (int fromThread, int number) : thread (fromThread), sequence (number) { ++messagesAlive; }
    ~Message() { --messagesAlive; }

    void incReferenceCount() noexcept { ++references; }
    void decReferenceCountWithoutDeleting() noexcept { --references; }

    void decReferenceCount() noexcept
    {
        if (--references == 0)
            delete this;
    }

    /** An owning pointer, as JUCE's ReferenceCountedObjectPtr. */
    class Ptr
    {
    public:
        Ptr() = default;
        Ptr (Message* m) : message (m) // NOLINT: implicit, as JUCE's
        {
            if (message != nullptr)
                message->incReferenceCount();
        }
        Ptr (const Ptr&) = delete;
        Ptr (Ptr&& other) noexcept : message (std::exchange (other.message, nullptr)) {}
        ~Ptr()
        {
            if (message != nullptr)
                message->decReferenceCount();
        }

        Message* operator->() const noexcept { return message; }
        explicit operator bool() const noexcept { return message != nullptr; }

    private:
        Message* message = nullptr;
    };

    const int thread, sequence;
    std::atomic<int> references { 0 };
};

/** JUCE's CriticalSection: enter and exit, counted. */
struct Lock
{
    void enter()
    {
        mutex.lock();
        ++entered;
    }
    void exit() { mutex.unlock(); }

    std::mutex mutex;
    std::atomic<int> entered { 0 };
};

/** JUCE's ReferenceCountedArray of messages, as the queue uses it. */
struct Overflow
{
    ~Overflow()
    {
        for (auto* m : messages)
            m->decReferenceCount();
    }

    void add (Message* m)
    {
        m->incReferenceCount();
        messages.push_back (m);
    }

    bool isEmpty() const { return messages.empty(); }

    Message::Ptr removeAndReturn (int)
    {
        Message::Ptr front (messages.front());
        messages.pop_front();
        front->decReferenceCountWithoutDeleting();
        return front;
    }

    std::deque<Message*> messages;
};

/** Posts as JUCE posts: the caller's pointer takes the message's first reference and lets it go. */
template <typename Queue>
void post (Queue& queue, Lock& lock, Overflow& overflow, int thread, int sequence)
{
    const Message::Ptr message (new Message (thread, sequence));
    queue.push (message.operator->(), lock, overflow);
}

TEST (MessageSlots, OneThreadsMessagesComeInOrderThroughTheRingAndTheOverflow)
{
    {
        MessageSlots::Queue<Message, 8> queue;
        Lock lock;
        Overflow overflow;
        int posted = 0, taken = 0;

        const auto takeAll = [&]
        {
            while (auto m = queue.pop (lock, overflow))
                EXPECT_EQ (m->sequence, taken++);
        };

        // Eight into the ring without the lock, then twelve into the overflow under it.
        for (; posted < 8; ++posted)
            post (queue, lock, overflow, 0, posted);

        EXPECT_EQ (lock.entered, 0) << "a free slot takes no lock";

        for (; posted < 20; ++posted)
            post (queue, lock, overflow, 0, posted);

        EXPECT_EQ (lock.entered, 12);
        EXPECT_EQ (overflow.messages.size(), 12u);

        // A slot freed while messages wait in the overflow is not taken: they come first.
        EXPECT_EQ (queue.pop (lock, overflow)->sequence, taken++);
        post (queue, lock, overflow, 0, posted++);
        EXPECT_EQ (overflow.messages.size(), 13u);

        takeAll();
        EXPECT_EQ (taken, posted);
        EXPECT_TRUE (overflow.isEmpty());

        // Once the overflow has emptied, the ring takes messages again, without the lock.
        const auto entered = lock.entered.load();

        for (int i = 0; i < 8; ++i)
            post (queue, lock, overflow, 0, posted++);

        EXPECT_EQ (lock.entered, entered);
        takeAll();
        EXPECT_EQ (taken, posted);
        EXPECT_EQ (messagesAlive, 0) << "every message taken is released";

        // Messages still in the ring when the queue goes are released with it.
        for (int i = 0; i < 5; ++i)
            post (queue, lock, overflow, 0, posted++);

        EXPECT_EQ (messagesAlive, 5);
    }

    EXPECT_EQ (messagesAlive, 0);
}

/*  Producers on several threads and the message thread taking messages at the same time, with a
    ring small enough to fill again and again: nothing is lost or taken twice, and each producer's
    messages come out in its order. */
TEST (MessageSlots, ManyThreadsLoseNothingAndKeepEachThreadsOrder)
{
    constexpr int numProducers = 4, perProducer = 20000;

    {
        MessageSlots::Queue<Message, 16> queue;
        Lock lock;
        Overflow overflow;
        std::atomic<int> producersDone { 0 };
        std::vector<std::thread> producers;

        for (int t = 0; t < numProducers; ++t)
            producers.emplace_back ([&, t]
                                    {
                                        for (int i = 0; i < perProducer; ++i)
                                        {
                                            post (queue, lock, overflow, t, i);

                                            if (i % 97 == 0)
                                                std::this_thread::yield();
                                        }

                                        ++producersDone; });

        std::vector<int> next (numProducers, 0);
        int taken = 0, outOfOrder = 0;

        for (;;)
        {
            const auto allPosted = producersDone.load() == numProducers;

            while (auto m = queue.pop (lock, overflow))
            {
                outOfOrder += m->sequence == next[(size_t) m->thread] ? 0 : 1;
                next[(size_t) m->thread] = m->sequence + 1;
                ++taken;
            }

            if (allPosted)
                break;

            std::this_thread::yield();
        }

        for (auto& p : producers)
            p.join();

        EXPECT_EQ (outOfOrder, 0);
        EXPECT_EQ (taken, numProducers * perProducer);
        EXPECT_GT (lock.entered, 0) << "the ring never filled: the overflow was not tried";

        for (int t = 0; t < numProducers; ++t)
            EXPECT_EQ (next[(size_t) t], perProducer) << "producer " << t;
    }

    EXPECT_EQ (messagesAlive, 0);
}

TEST (MessageSlots, WakeCountStaysBetweenNoneAndItsLimit)
{
    MessageSlots::WakeCount<3> count;

    EXPECT_FALSE (count.lower()) << "no byte to read";

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (count.raise()) << i;

    EXPECT_FALSE (count.raise()) << "the socket holds the most";

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (count.lower()) << i;

    EXPECT_FALSE (count.lower());
    EXPECT_TRUE (count.raise());
}

} // namespace
