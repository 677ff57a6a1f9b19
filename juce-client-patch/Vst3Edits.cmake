# The edits that the build makes in its copy of JUCE's VST3 client, one row each (CopyClient.cmake
# says what the fields mean).

# The client's entry file, then the file beside it that JUCE 7's entry file includes (the client's
# component and controller; JUCE 8's entry file defines them itself).
set (GLAZEWHEEL_CLIENT_FILES juce_audio_plugin_client_VST3.cpp VST3/juce_VST3_Wrapper.cpp)
set (GLAZEWHEEL_CLIENT_COMMON juce_audio_processors/format_types/juce_VST3Common.h)
set (GLAZEWHEEL_CLIENT_PATCH_HEADERS ClientStateChecks.h DeferredRestart.h)

glazewheel_client_edit (
    FILE common
    FUNCTION "static void setUpInputChannels (Steinberg::Vst::ProcessData& data,"
    REVIEWED 7.0.5 6415fb4a9d6093c109c04a6b8870d49a2b2cf430c8e2d8702ac69d810c44dff2
    OLD "const auto mapping = map[busIndex];\n"
    NEW "const auto& mapping = map[busIndex];\n"
    REASON "it copies each input bus's channel mapping, a std::vector among its members, in every "
           "process call, which allocates on the audio thread; by reference, as JUCE 8.0.10 has it")

glazewheel_client_edit (
    FILE common
    FUNCTION "static void setUpInputChannels (Steinberg::Vst::ProcessData& data,"
    REVIEWED 8.0.6 23f62ba232016d5be6d010c8eb826d872f462452863fa55ec15eca9b07a17e3d
             8.0.10 23f62ba232016d5be6d010c8eb826d872f462452863fa55ec15eca9b07a17e3d
    REASON "it takes each input bus's channel mapping by reference already")

glazewheel_client_edit (
    FILE client
    FUNCTION "void setStateInformation (const void* data, int sizeAsInt)"
    REVIEWED 7.0.5 8fc94406eccc522e123c069bde24ea574990bb5d59a9c26f669f28c78ab9c49e
             8.0.6 8fc94406eccc522e123c069bde24ea574990bb5d59a9c26f669f28c78ab9c49e
             8.0.10 8fc94406eccc522e123c069bde24ea574990bb5d59a9c26f669f28c78ab9c49e
    OLD "if (magic == kJucePrivateDataIdentifier)\n"
    NEW "if (magic == kJucePrivateDataIdentifier && PrivateStateChecks::privateSectionFits (buffer, size, jucePrivDataIdentifierSize))\n"
    REASON "it takes the private section's length from the state's last bytes unchecked, and reads "
           "outside the bytes received when the length is larger than they are or negative; a "
           "section that cannot fit counts as absent (ClientStateChecks.h)")

glazewheel_client_edit (
    FILE client
    FUNCTION "void setJucePrivateStateInformation (const void* data, int sizeInBytes)"
    REVIEWED 7.0.5 842ad782d40501b8500949751498b548e584cc109e56a8eb1634e29ceb10d541
             8.0.6 842ad782d40501b8500949751498b548e584cc109e56a8eb1634e29ceb10d541
             8.0.10 842ad782d40501b8500949751498b548e584cc109e56a8eb1634e29ceb10d541
    OLD "ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes))"
    NEW "PrivateStateChecks::readPrivateTree (data, sizeInBytes)"
    REASON "ValueTree::readFromData believes the counts in the private tree, so that a crafted tree "
           "keeps it busy for minutes; a tree whose counts do not fit its bytes reads as empty "
           "(ClientStateChecks.h)")

glazewheel_client_edit (
    FILE client
    FUNCTION "tresult PLUGIN_API setComponentState (IBStream*"
    REVIEWED 7.0.5 1972ea17f2e6bb27770b3277b68d0b2b84ecd0bce3b95e70d525c7612eccbf3b
             8.0.6 05e04ddeef461aa3992ce7f05265c238b0650489e34d8f51e5d90ef131635c93
             8.0.10 f970230cb4bf56a3177b54edc823aa1a1727622143940f80802c9dffaa5bf1f3
    OLD "handler->restartComponent ("
    NEW "restartAfterStateLoad.restart ("
    REASON "it calls the host's restartComponent from inside setComponentState, so that a host "
           "that holds a lock across setComponentState which its restartComponent takes too (Ardour "
           "7.3 loading a preset) hangs for good; the same request, with the same flags, goes to the "
           "host from the message thread just after (DeferredRestart.h)")

glazewheel_client_edit (
    FILE client
    FUNCTION "void restartComponentOnMessageThread (int32 flags) override"
    REVIEWED 7.0.5 74b4eb2ebb29bea08ad7e36a51544584794b5194566b0eee1fe7379a8392e79e
             8.0.6 47d0d50ac2e2760d885cf3fba54cd925271ebd2b7a980b3f58243908a5861e6c
             8.0.10 47d0d50ac2e2760d885cf3fba54cd925271ebd2b7a980b3f58243908a5861e6c
    OLD "void restartComponentOnMessageThread (int32 flags) override\n"
    NEW "ClientRestarts::DeferredRestart restartAfterStateLoad { *this };\n\n"
        "    void restartComponentOnMessageThread (int32 flags) override\n"
    REASON "setComponentState's restarter is declared before it: the restarter calls it, and it "
           "takes the dirty flag off and asks the controller's component handler of the moment")
