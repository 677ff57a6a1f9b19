# The edits that the build makes in its copy of JUCE's Linux message queue (juce_events), one row
# each (CopyClient.cmake says what the fields mean).

# The module's file that targets compile, then the file it includes with the Linux message queue
# (JUCE 7's name, then JUCE 8's). It includes no common header: MessageSlots.h goes at the top.
set (GLAZEWHEEL_CLIENT_MODULE juce_events)
set (GLAZEWHEEL_CLIENT_FILES juce_events.cpp native/juce_linux_Messaging.cpp native/juce_Messaging_linux.cpp)
set (GLAZEWHEEL_CLIENT_COMMON "")
set (GLAZEWHEEL_CLIENT_PATCH_HEADERS MessageSlots.h)

glazewheel_client_edit (
    FILE client
    FUNCTION "void postMessage (MessageManager::MessageBase* const msg) noexcept"
    REVIEWED 7.0.5 a28f281a2181392337656becda950f3c5825626c48eee8e3609d7281d97d89da
             8.0.6 a28f281a2181392337656becda950f3c5825626c48eee8e3609d7281d97d89da
             8.0.10 a28f281a2181392337656becda950f3c5825626c48eee8e3609d7281d97d89da
    OLD "ScopedLock sl (lock);\n"
        "        queue.add (msg);\n"
        "\n"
        "        if (bytesInSocket < maxBytesInSocketQueue)\n"
        "        {\n"
        "            bytesInSocket++;\n"
        "\n"
        "            ScopedUnlock ul (lock);\n"
    NEW "slots.push (msg, lock, queue);\n"
        "\n"
        "        if (wakeCount.raise())\n"
        "        {\n"
    REASON "it puts each message into an array under a lock, and the array gives its storage back "
           "whenever it empties, so that a message posted to an empty queue allocates, under the "
           "lock; host automation with the editor open posts from the audio thread in every block "
           "(each knob's SliderAttachment is an AsyncUpdater). The message goes into a slot of a "
           "fixed ring without a lock or a heap call, into the array under its lock only when "
           "every slot is taken, and the count of wake-up bytes is an atomic (MessageSlots.h)")

glazewheel_client_edit (
    FILE client
    FUNCTION "MessageManager::MessageBase::Ptr popNextMessage (int fd) noexcept"
    REVIEWED 7.0.5 4a99239bb2d324cb04398d26f30dde9aae291bf606aa88f420c735422e8d2886
             8.0.6 4a99239bb2d324cb04398d26f30dde9aae291bf606aa88f420c735422e8d2886
             8.0.10 4a99239bb2d324cb04398d26f30dde9aae291bf606aa88f420c735422e8d2886
    OLD "MessageManager::MessageBase::Ptr popNextMessage (int fd) noexcept\n"
    NEW "MessageSlots::Queue<MessageManager::MessageBase> slots;\n"
        "    MessageSlots::WakeCount<maxBytesInSocketQueue> wakeCount;\n"
        "\n"
        "    MessageManager::MessageBase::Ptr popNextMessage (int fd) noexcept\n"
    REASON "the ring and the count of postMessage (the row above) are declared before it, the last "
           "member function; the array and the lock stay, for the messages that find every slot "
           "taken, and so does the int count, unused")

glazewheel_client_edit (
    FILE client
    FUNCTION "MessageManager::MessageBase::Ptr popNextMessage (int fd) noexcept"
    REVIEWED 7.0.5 4a99239bb2d324cb04398d26f30dde9aae291bf606aa88f420c735422e8d2886
             8.0.6 4a99239bb2d324cb04398d26f30dde9aae291bf606aa88f420c735422e8d2886
             8.0.10 4a99239bb2d324cb04398d26f30dde9aae291bf606aa88f420c735422e8d2886
    OLD "const ScopedLock sl (lock);\n"
        "\n"
        "        if (bytesInSocket > 0)\n"
        "        {\n"
        "            --bytesInSocket;\n"
        "\n"
        "            ScopedUnlock ul (lock);\n"
    NEW "if (wakeCount.lower())\n"
        "        {\n"
    REASON "it counts the wake-up byte it reads under the lock; the atomic count needs none")

glazewheel_client_edit (
    FILE client
    FUNCTION "MessageManager::MessageBase::Ptr popNextMessage (int fd) noexcept"
    REVIEWED 7.0.5 4a99239bb2d324cb04398d26f30dde9aae291bf606aa88f420c735422e8d2886
             8.0.6 4a99239bb2d324cb04398d26f30dde9aae291bf606aa88f420c735422e8d2886
             8.0.10 4a99239bb2d324cb04398d26f30dde9aae291bf606aa88f420c735422e8d2886
    OLD "return queue.removeAndReturn (0);"
    NEW "return slots.pop (lock, queue);"
    REASON "it takes the next message from the array; the next comes from the ring, or from the "
           "array once it holds the messages that found every slot taken (MessageSlots.h)")

glazewheel_client_edit (
    FILE messages/juce_MessageManager.cpp
    FUNCTION "bool MessageManager::isThisTheMessageThread() const noexcept"
    REVIEWED 7.0.5 4df498e07985159681dcf3914fd9c942a30e4f76447fac0cb71e1c67fd97c5e9
             8.0.6 4df498e07985159681dcf3914fd9c942a30e4f76447fac0cb71e1c67fd97c5e9
             8.0.10 4df498e07985159681dcf3914fd9c942a30e4f76447fac0cb71e1c67fd97c5e9
    OLD "const std::lock_guard<std::mutex> lock { messageThreadIdMutex };\n"
        "\n"
        "    return Thread::getCurrentThreadId() == messageThreadId;"
    NEW "return Thread::getCurrentThreadId() == __atomic_load_n (&messageThreadId, __ATOMIC_ACQUIRE);"
    REASON "it takes a mutex to read the message thread's ID, and each knob's SliderAttachment asks "
           "it on the audio thread whenever host automation changes the knob's parameter; the ID "
           "is read in one atomic load instead, which gives the old or the new ID as the mutex did "
           "(GCC's and Clang's atomic built-ins on the plain member, whose type the header fixes)")

glazewheel_client_edit (
    FILE messages/juce_MessageManager.cpp
    FUNCTION "void MessageManager::setCurrentThreadAsMessageThread()"
    REVIEWED 7.0.5 22fa991ae662ee6f4b6adc1118c37882c458edc60732bf3ad34180f901043dbc
             8.0.6 22fa991ae662ee6f4b6adc1118c37882c458edc60732bf3ad34180f901043dbc
             8.0.10 22fa991ae662ee6f4b6adc1118c37882c458edc60732bf3ad34180f901043dbc
    OLD "std::exchange (messageThreadId, thisThread)"
    NEW "__atomic_exchange_n (&messageThreadId, thisThread, __ATOMIC_ACQ_REL)"
    REASON "the ID that isThisTheMessageThread reads without the mutex (the row above) is written "
           "atomically, still under the mutex, which keeps a change of thread and what follows it "
           "together")
