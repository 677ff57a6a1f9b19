# The edits that the build makes in its copy of JUCE's LV2 client, one row each (CopyClient.cmake
# says what the fields mean).

# The client's entry file, then the file beside it that JUCE 7's entry file includes (JUCE 8's
# entry file is the client itself).
set (GLAZEWHEEL_CLIENT_FILES juce_audio_plugin_client_LV2.cpp LV2/juce_LV2_Client.cpp)
set (GLAZEWHEEL_CLIENT_COMMON juce_audio_processors/format_types/juce_LV2Common.h)
set (GLAZEWHEEL_CLIENT_PATCH_HEADERS Lv2OptionChecks.h)

glazewheel_client_edit (
    FILE client
    FUNCTION "void activate()"
    REVIEWED 7.0.5 1cd78491875108be316d93067468c943060c3a9eb5c1751bbbefe85cfd876768
             8.0.10 1cd78491875108be316d93067468c943060c3a9eb5c1751bbbefe85cfd876768
    OLD "{}"
    NEW "{ prepare (processor->getSampleRate(), processor->getBlockSize()); }"
    REASON "a host calls activate before it runs an instance, and again after deactivate, when the "
           "instance must start afresh (LV2 says it MUST reset all state that depends on its history); "
           "JUCE's does nothing, as it prepares the processor once, when the instance is made, so that "
           "a reactivated instance went on with its old delay line and LFO phase, and the values of a "
           "state restored before activation glided from the defaults over the first 25 ms; it prepares "
           "the processor again through the client's own prepare, as JUCE's VST3 client does on "
           "activation (LV2 never calls activate while the instance runs, and allows it to allocate)")

glazewheel_client_edit (
    FILE client
    FUNCTION "void prepare (double sampleRate, int maxBlockSize)"
    REVIEWED 7.0.5 4f8e9b99cd68f229440f64dd0cc6f4fc49ba4097ae59f065cb18050f08e2f65d
             8.0.10 4f8e9b99cd68f229440f64dd0cc6f4fc49ba4097ae59f065cb18050f08e2f65d
    REASON "activate calls it (the row above): it prepares the processor and the client's buffers "
           "for the rate and block length that the instance was made with")

glazewheel_client_edit (
    FILE client
    FUNCTION "void run (uint32_t numSteps)"
    REVIEWED 7.0.5 4f60fbeafdd01827f8c1077c21adf0fc35067cb09155cfdc5ac90838ce5decbc
             8.0.10 4f60fbeafdd01827f8c1077c21adf0fc35067cb09155cfdc5ac90838ce5decbc
    OLD "audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), true, false, true);"
    NEW "audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), false, false, true);"
    REASON "each block resizes the client's audio buffer to the block's length keeping its content, "
           "which AudioBuffer can do in place only when the buffer shrinks: every block longer than "
           "the one before it (a host's short block at a loop point or automation split, then a full "
           "one) allocated a new buffer on the audio thread and freed the old one; resized without "
           "keeping the content, which the client overwrites with the block's input straight away, it "
           "needs no new memory for any block up to the size the buffer was prepared for")

# The UI's data (ui.ttl), which the client writes for JUCE's helper: the extension data the UI
# offers, without ui:noUserResize (the optional features still have it), and the features it takes
# without opts:interface.
glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeUiTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d
             8.0.10 f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d
    OLD "              \"\\t\\tui:noUserResize ,\\n\" // resize and noUserResize are always present in the extension data array\n"
        "              \"\\t\\tui:resize ;\\n\"\n"
    NEW "              \"\\t\\tui:resize ;\\n\"\n"
    REASON "JUCE lists ui:noUserResize, a feature, as extension data of the UI, which lv2_validate rejects")

glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeUiTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d
             8.0.10 f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d
    OLD "              \"\\t\\topts:interface ,\\n\"\n"
        "              \"\\t\\topts:options ;\\n\\n\"\n"
    NEW "              \"\\t\\topts:options ;\\n\\n\"\n"
    REASON "JUCE lists opts:interface, extension data, as an optional feature of the UI, which "
           "lv2_validate rejects")

glazewheel_client_edit (
    FILE client
    FUNCTION "LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)"
    REVIEWED 7.0.5 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
             8.0.10 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
    OLD "const auto blockSize = parser.parseNumericOption<int64_t> (findMatchingOption (options, blockLengthUrid));"
    NEW "const auto blockSize = Lv2OptionChecks::maxBlockLength (parser, findMatchingOption (options, blockLengthUrid), "
        "mapFeature->map (mapFeature->handle, LV2_ATOM__Int));"
    REASON "JUCE makes no instance unless the host's maximum block length is an atom of its type's "
           "own size; Debian's Audacity 3.2 gives an atom:Int eight bytes long, so that the plug-in "
           "could not be used there at all; the block length is read in that form too "
           "(Lv2OptionChecks.h)")

# The block length. bufs:boundedBlockLength only says that a host gives its minimum and maximum
# block lengths as options; the maximum is all the client needs, and it checks for that itself.
# Debian's lv2file gives the maximum (its block size) but not the feature, so that JUCE's required
# feature kept it from making an instance at all. The feature becomes optional, the option required.
glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeDspTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 aad3c04fa19c5509c498b7a10ff6fd9ff9957051ab0ad322be4cfd011acfc5f5
             8.0.10 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
    OLD "              \"\\tlv2:optionalFeature\\n\"\n"
        "              \"\\t\\tlv2:hardRTCapable ;\\n\"\n"
        "              \"\\tlv2:extensionData\\n\"\n"
        "              \"\\t\\tstate:interface ;\\n\"\n"
        "              \"\\tlv2:requiredFeature\\n\"\n"
        "              \"\\t\\turid:map ,\\n\"\n"
        "              \"\\t\\topts:options ,\\n\"\n"
        "              \"\\t\\tbufs:boundedBlockLength ;\\n\";\n"
    NEW "              \"\\tlv2:optionalFeature\\n\"\n"
        "              \"\\t\\tlv2:hardRTCapable ,\\n\"\n"
        "              \"\\t\\tbufs:boundedBlockLength ;\\n\"\n"
        "              \"\\tlv2:extensionData\\n\"\n"
        "              \"\\t\\tstate:interface ;\\n\"\n"
        "              \"\\tlv2:requiredFeature\\n\"\n"
        "              \"\\t\\turid:map ,\\n\"\n"
        "              \"\\t\\topts:options ;\\n\";\n"
    REASON "hosts refuse a plug-in whose required features they lack, and lv2file lacks this one "
           "though it bounds its blocks and says so with the maximum block length; the feature "
           "becomes optional, and a host with it bounds its blocks as before")

glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeDspTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 aad3c04fa19c5509c498b7a10ff6fd9ff9957051ab0ad322be4cfd011acfc5f5
             8.0.10 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
    OLD "              \"\\topts:supportedOption\\n\"\n"
        "              \"\\t\\tbufs:maxBlockLength .\\n\";\n"
    NEW "              \"\\topts:requiredOption\\n\"\n"
        "              \"\\t\\tbufs:maxBlockLength .\\n\";\n"
    REASON "the client makes no instance without the maximum block length (lv2_descriptor, below), "
           "which the required feature used to imply; the data now says so itself")

glazewheel_client_edit (
    FILE client
    FUNCTION "LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)"
    REVIEWED 7.0.5 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
             8.0.10 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
    OLD "            const auto boundedBlockLength = hasFeature (features, LV2_BUF_SIZE__boundedBlockLength);\n"
        "\n"
        "            if (! boundedBlockLength)\n"
        "            {\n"
        "                // The host doesn't provide the 'bounded block length' feature\n"
        "                jassertfalse;\n"
        "                return nullptr;\n"
        "            }\n"
    NEW "            // Without bufs:boundedBlockLength, the maximum block length option (below) is the bound.\n"
    REASON "an instance needs the host's maximum block length, which it checks below, not the feature "
           "that promises it (the rows above)")

glazewheel_client_edit (
    FILE client
    FUNCTION "static bool hasFeature (const LV2_Feature* const* features, const char* uri)"
    REVIEWED 7.0.5 412adc17925c4e6fa3350418fa72d3e5fc80a7cebae8f2a6afb122896ebe27a9
             8.0.10 412adc17925c4e6fa3350418fa72d3e5fc80a7cebae8f2a6afb122896ebe27a9
    OLD "static bool hasFeature"
    NEW "[[maybe_unused]] static bool hasFeature"
    REASON "lv2_descriptor no longer asks for a feature (the row above), so nothing calls it")
