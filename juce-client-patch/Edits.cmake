# The edits that the build makes in its copy of JUCE's VST3 client, one row each:
#
#   FILE      client: the client's source file that defines its component and controller
#             (juce_VST3_Wrapper.cpp in JUCE 7, juce_audio_plugin_client_VST3.cpp in JUCE 8);
#             common: juce_audio_processors/format_types/juce_VST3Common.h, which the client includes
#   FUNCTION  the start of the function's first line, as JUCE writes it; the function runs from
#             there to the first closing brace at its indentation
#   REVIEWED  the JUCE versions whose text of the function was read and found to need the edit,
#             each with the SHA-256 of that text: a function whose text has no row's hash stops
#             the configure step, so that an update of JUCE is read again before it is built
#   OLD, NEW  OLD occurs once in the function and becomes NEW; a row without them records a text
#             that was read and needs no edit
#   REASON    why
#
# Rows for one function with different texts are alternatives: exactly one of them must match.
# The new text calls the headers in GLAZEWHEEL_CLIENT_PATCH_HEADERS (this folder), which the client
# includes right after juce_VST3Common.h. Where a row changes juce_VST3Common.h, the client includes
# a changed copy of that header instead of JUCE's.

set (GLAZEWHEEL_CLIENT_PATCH_HEADERS ClientStateChecks.h)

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
    REVIEWED 8.0.10 23f62ba232016d5be6d010c8eb826d872f462452863fa55ec15eca9b07a17e3d
    REASON "it takes each input bus's channel mapping by reference already")

glazewheel_client_edit (
    FILE client
    FUNCTION "void setStateInformation (const void* data, int sizeAsInt)"
    REVIEWED 7.0.5 8fc94406eccc522e123c069bde24ea574990bb5d59a9c26f669f28c78ab9c49e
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
             8.0.10 842ad782d40501b8500949751498b548e584cc109e56a8eb1634e29ceb10d541
    OLD "ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes))"
    NEW "PrivateStateChecks::readPrivateTree (data, sizeInBytes)"
    REASON "ValueTree::readFromData believes the counts in the private tree, so that a crafted tree "
           "keeps it busy for minutes; a tree whose counts do not fit its bytes reads as empty "
           "(ClientStateChecks.h)")
