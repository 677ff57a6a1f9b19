# The edits that the build makes in its copy of JUCE's LV2 client, one row each (CopyClient.cmake
# says what the fields mean).

# The client's entry file, then the file beside it that JUCE 7's entry file includes (JUCE 8's
# entry file is the client itself).
set (GLAZEWHEEL_CLIENT_FILES juce_audio_plugin_client_LV2.cpp LV2/juce_LV2_Client.cpp)
set (GLAZEWHEEL_CLIENT_COMMON juce_audio_processors/format_types/juce_LV2Common.h)
set (GLAZEWHEEL_CLIENT_PATCH_HEADERS Lv2OptionChecks.h Lv2ControlPorts.h)

glazewheel_client_edit (
    FILE client
    FUNCTION "void activate()"
    REVIEWED 7.0.5 1cd78491875108be316d93067468c943060c3a9eb5c1751bbbefe85cfd876768
             8.0.6 1cd78491875108be316d93067468c943060c3a9eb5c1751bbbefe85cfd876768
             8.0.10 1cd78491875108be316d93067468c943060c3a9eb5c1751bbbefe85cfd876768
    OLD "{}"
    NEW "{ prepare (processor->getSampleRate(), processor->getBlockSize()); controlPorts.activated(); }"
    REASON "a host calls activate before it runs an instance, and again after deactivate, when the "
           "instance must start afresh (LV2 says it MUST reset all state that depends on its history); "
           "JUCE's does nothing, as it prepares the processor once, when the instance is made, so that "
           "a reactivated instance went on with its old delay line and LFO phase, and the values of a "
           "state restored before activation glided from the defaults over the first 25 ms; it prepares "
           "the processor again through the client's own prepare, as JUCE's VST3 client does on "
           "activation (LV2 never calls activate while the instance runs, and allows it to allocate), "
           "and has the control ports' values at the first run start the processor (Lv2ControlPorts.h)")

glazewheel_client_edit (
    FILE client
    FUNCTION "void prepare (double sampleRate, int maxBlockSize)"
    REVIEWED 7.0.5 4f8e9b99cd68f229440f64dd0cc6f4fc49ba4097ae59f065cb18050f08e2f65d
             8.0.6 4f8e9b99cd68f229440f64dd0cc6f4fc49ba4097ae59f065cb18050f08e2f65d
             8.0.10 4f8e9b99cd68f229440f64dd0cc6f4fc49ba4097ae59f065cb18050f08e2f65d
    REASON "activate calls it (the row above): it prepares the processor and the client's buffers "
           "for the rate and block length that the instance was made with")

glazewheel_client_edit (
    FILE client
    FUNCTION "void run (uint32_t numSteps)"
    REVIEWED 7.0.5 4f60fbeafdd01827f8c1077c21adf0fc35067cb09155cfdc5ac90838ce5decbc
             8.0.6 4f60fbeafdd01827f8c1077c21adf0fc35067cb09155cfdc5ac90838ce5decbc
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
             8.0.6 f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d
             8.0.10 f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d
    OLD "              \"\\t\\tui:noUserResize ,\\n\" // resize and noUserResize are always present in the extension data array\n"
        "              \"\\t\\tui:resize ;\\n\"\n"
    NEW "              \"\\t\\tui:resize ;\\n\"\n"
    REASON "JUCE lists ui:noUserResize, a feature, as extension data of the UI, which lv2_validate rejects")

glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeUiTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d
             8.0.6 f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d
             8.0.10 f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d
    OLD "              \"\\t\\topts:interface ,\\n\"\n"
        "              \"\\t\\topts:options ;\\n\\n\"\n"
    NEW "              \"\\t\\topts:options ;\\n\\n\"\n"
    REASON "JUCE lists opts:interface, extension data, as an optional feature of the UI, which "
           "lv2_validate rejects")

# What an instance needs of its host. JUCE makes one only with urid:map, the options, the feature
# bufs:boundedBlockLength and the maximum block length as an atom of its type's own size. Debian's
# Audacity 3.2 states the length as an atom:Int eight bytes long; Debian's lv2file states it without
# the feature; lilv's lv2apply gives no feature at all. Now an instance is made with whatever the
# host gives (Lv2OptionChecks.h): its own URI map where the host has none (no atom port or state is
# then used), the length in either form, and without one a length of its own.
glazewheel_client_edit (
    FILE client
    FUNCTION "LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)"
    REVIEWED 7.0.5 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
             8.0.6 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
             8.0.10 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
    OLD [=[            const auto* mapFeature = findMatchingFeatureData<const LV2_URID_Map*> (features, LV2_URID__map);

            if (mapFeature == nullptr)
            {
                // The host doesn't provide the 'urid map' feature
                jassertfalse;
                return nullptr;
            }
]=]
    NEW [=[            const auto* mapFeature = Lv2OptionChecks::uridMap (features);
]=]
    REASON "without the host's urid:map, the plug-in maps its URIs itself: lv2apply gives none, and "
           "connects neither atom port nor saves a state, where the URIs would meet the host's")

glazewheel_client_edit (
    FILE client
    FUNCTION "LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)"
    REVIEWED 7.0.5 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
             8.0.6 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
             8.0.10 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
    OLD [=[            const auto boundedBlockLength = hasFeature (features, LV2_BUF_SIZE__boundedBlockLength);

            if (! boundedBlockLength)
            {
                // The host doesn't provide the 'bounded block length' feature
                jassertfalse;
                return nullptr;
            }

            const auto* options = findMatchingFeatureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options);

            if (options == nullptr)
            {
                // The host doesn't provide the 'options' feature
                jassertfalse;
                return nullptr;
            }
]=]
    NEW [=[            const auto* options = Lv2OptionChecks::findFeatureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options);
]=]
    REASON "the feature bufs:boundedBlockLength only promises the maximum block length, which is read "
           "below; the options may be missing too, and with them the length")

glazewheel_client_edit (
    FILE client
    FUNCTION "LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)"
    REVIEWED 7.0.5 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
             8.0.6 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
             8.0.10 f78612ba961dec58a70c33e02501a63e17f6b38f6fba6a65678234e47a486fcb
    OLD [=[const auto blockSize = parser.parseNumericOption<int64_t> (findMatchingOption (options, blockLengthUrid));

            if (! blockSize.hasValue())
            {
                // The host doesn't specify a maximum block size
                jassertfalse;
                return nullptr;
            }

            return new LV2PluginInstance { sampleRate, *blockSize, pathToBundle, *mapFeature };]=]
    NEW [=[const auto blockSize = Lv2OptionChecks::maxBlockLength (parser, options != nullptr ? findMatchingOption (options, blockLengthUrid) : nullptr,
                                                                mapFeature->map (mapFeature->handle, LV2_ATOM__Int));

            return new LV2PluginInstance { sampleRate, blockSize.orFallback (Lv2OptionChecks::unstatedMaxBlockLength), pathToBundle, *mapFeature };]=]
    REASON "the host's maximum block length, in JUCE's form or Audacity's; where the host states none, "
           "the instance is prepared for a length of its own, and a longer block makes it grow its "
           "buffer once")

# The data says what the plug-in takes of its host: none of these features or options is required.
glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeDspTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 aad3c04fa19c5509c498b7a10ff6fd9ff9957051ab0ad322be4cfd011acfc5f5
             8.0.6 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
             8.0.10 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
    OLD [=[              "\tlv2:optionalFeature\n"
              "\t\tlv2:hardRTCapable ;\n"
              "\tlv2:extensionData\n"
              "\t\tstate:interface ;\n"
              "\tlv2:requiredFeature\n"
              "\t\turid:map ,\n"
              "\t\topts:options ,\n"
              "\t\tbufs:boundedBlockLength ;\n";]=]
    NEW [=[              "\tlv2:optionalFeature\n"
              "\t\tlv2:hardRTCapable ,\n"
              "\t\turid:map ,\n"
              "\t\topts:options ,\n"
              "\t\tbufs:boundedBlockLength ;\n"
              "\tlv2:extensionData\n"
              "\t\tstate:interface ;\n";]=]
    REASON "hosts refuse a plug-in whose required features they lack: lv2file lacks the bounded block "
           "length, lv2apply every feature; the plug-in runs without them (lv2_descriptor)")

glazewheel_client_edit (
    FILE client
    FUNCTION "static bool hasFeature (const LV2_Feature* const* features, const char* uri)"
    REVIEWED 7.0.5 412adc17925c4e6fa3350418fa72d3e5fc80a7cebae8f2a6afb122896ebe27a9
             8.0.6 412adc17925c4e6fa3350418fa72d3e5fc80a7cebae8f2a6afb122896ebe27a9
             8.0.10 412adc17925c4e6fa3350418fa72d3e5fc80a7cebae8f2a6afb122896ebe27a9
    OLD "static bool hasFeature"
    NEW "[[maybe_unused]] static bool hasFeature"
    REASON "lv2_descriptor no longer asks for a feature (the rows above), so nothing calls it")

#===============================================================================
# The parameters as control ports (Lv2ControlPorts.h). JUCE makes them patch parameters only, set
# through atom messages, which the hosts that know only control ports cannot reach (Audacity,
# lv2file, jalv's console, pedalboards), and which the others showed at 0.0, since the plug-in sent
# no value back. Each parameter becomes an input control port after JUCE's ports, and no patch
# parameter: a host would show it twice.

glazewheel_client_edit (
    FILE client
    FUNCTION "std::atomic<bool> shouldSendStateChange { false };"
    REVIEWED 7.0.5 154c0109fe74c84d2bcd5e3af39c5e92d6d7f1c427ea53f606185308e773ea21
             8.0.6 154c0109fe74c84d2bcd5e3af39c5e92d6d7f1c427ea53f606185308e773ea21
             8.0.10 154c0109fe74c84d2bcd5e3af39c5e92d6d7f1c427ea53f606185308e773ea21
    OLD [=[std::atomic<bool> shouldSendStateChange { false };]=]
    NEW [=[std::atomic<bool> shouldSendStateChange { false };
    Lv2ControlPorts::ControlPorts controlPorts { *processor, ports.indices.getPortIndexFor (PortKind::enabledInput) + 1 };]=]
    REASON "the instance's last member: the parameters' ports, numbered after JUCE's own ports "
           "(the same numbers as writeDspTtl gives them)")

glazewheel_client_edit (
    FILE client
    FUNCTION "void connect (uint32_t port, void* data)"
    REVIEWED 7.0.5 b4aae7739cc06d926a2da28a260b032da62eda3e50d341548351ff15002438c2
             8.0.6 b4aae7739cc06d926a2da28a260b032da62eda3e50d341548351ff15002438c2
             8.0.10 b4aae7739cc06d926a2da28a260b032da62eda3e50d341548351ff15002438c2
    OLD [=[ports.connect ((int) port, data);]=]
    NEW [=[if (! controlPorts.connect (port, data))
            ports.connect ((int) port, data);]=]
    REASON "the host connects the parameters' ports too")

glazewheel_client_edit (
    FILE client
    FUNCTION "void run (uint32_t numSteps)"
    REVIEWED 7.0.5 4f60fbeafdd01827f8c1077c21adf0fc35067cb09155cfdc5ac90838ce5decbc
             8.0.6 4f60fbeafdd01827f8c1077c21adf0fc35067cb09155cfdc5ac90838ce5decbc
             8.0.10 4f60fbeafdd01827f8c1077c21adf0fc35067cb09155cfdc5ac90838ce5decbc
    OLD [=[processor->setNonRealtime (ports.isFreeWheeling());]=]
    NEW [=[processor->setNonRealtime (ports.isFreeWheeling());
        controlPorts.takeHostValues();]=]
    REASON "each run takes the ports' values the host has changed before the block, and the first "
           "after activation starts the processor from them, so that they do not glide in")

glazewheel_client_edit (
    FILE client
    FUNCTION "LV2_State_Status retrieve (LV2_State_Retrieve_Function retrieveFn,"
    REVIEWED 7.0.5 1ecd21a58b958c9963ed896e45b67736653f67d01b9e4013c2cca873035bbf38
             8.0.6 1ecd21a58b958c9963ed896e45b67736653f67d01b9e4013c2cca873035bbf38
             8.0.10 1ecd21a58b958c9963ed896e45b67736653f67d01b9e4013c2cca873035bbf38
    OLD [=[processor->setStateInformation (block.getData(), (int) block.getSize());]=]
    NEW [=[processor->setStateInformation (block.getData(), (int) block.getSize());
        controlPorts.stateRestored();]=]
    REASON "a restored state's values stay until the host moves a port: a session saved before the "
           "parameters were ports has its values in the state alone, and its ports at the defaults")

glazewheel_client_edit (
    FILE client
    FUNCTION "ParameterStorage (AudioProcessor& proc, LV2_URID_Map map)"
    REVIEWED 7.0.5 0147787b687539777e2570d1e69f4d5dd35c77139dc5f2cbd379962df00c770e
             8.0.6 0147787b687539777e2570d1e69f4d5dd35c77139dc5f2cbd379962df00c770e
             8.0.10 0147787b687539777e2570d1e69f4d5dd35c77139dc5f2cbd379962df00c770e
    OLD [=[processor.addListener (this);]=]
    NEW [=[// Not a listener: the parameters are control ports, and no patch:Set of them goes out.]=]
    REASON "the storage listens to the parameters to send each change out as a patch:Set of a patch "
           "parameter, which the plug-in no longer has (writeDspTtl)")

glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeDspTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 aad3c04fa19c5509c498b7a10ff6fd9ff9957051ab0ad322be4cfd011acfc5f5
             8.0.6 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
             8.0.10 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
    OLD [=[visitAllParameters (groupsAndSymbols, parameterVisitor);]=]
    NEW [=[ignoreUnused (parameterVisitor); // the parameters are control ports, below]=]
    REASON "no lv2:Parameter for the parameters: they are control ports")

glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeDspTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 aad3c04fa19c5509c498b7a10ff6fd9ff9957051ab0ad322be4cfd011acfc5f5
             8.0.6 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
             8.0.10 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
    OLD [=[if (legacyParameters.size() != 0)]=]
    NEW [=[if (false) // the parameters are control ports, below, which hosts would otherwise show twice]=]
    REASON "no patch:writable or patch:readable: the parameters are control ports")

glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeDspTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 aad3c04fa19c5509c498b7a10ff6fd9ff9957051ab0ad322be4cfd011acfc5f5
             8.0.6 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
             8.0.10 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
    OLD [=[              "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
              "\t] ;\n"]=]
    NEW [=[              "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
              "\t] , [\n";

        if (const auto result = Lv2ControlPorts::writePortDescriptions (os, proc, indices.getPortIndexFor (PortKind::enabledInput) + 1); ! result)
            return result;

        os <<]=]
    REASON "the parameters' control ports, after the bypass port that ends JUCE's port list, with the "
           "numbers the instance gives them")

# Hosts that handle only audio and control ports (lilv's lv2apply, Debian 11's lv2file) refuse a
# plug-in with an atom port they must connect. The plug-in runs without either atom port.
glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeDspTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 aad3c04fa19c5509c498b7a10ff6fd9ff9957051ab0ad322be4cfd011acfc5f5
             8.0.6 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
             8.0.10 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
    OLD [=["\t\tlv2:index " << indices.getPortIndexFor (PortKind::seqInput) << " ;\n"]=]
    NEW [=["\t\tlv2:index " << indices.getPortIndexFor (PortKind::seqInput) << " ;\n"
              "\t\tlv2:portProperty lv2:connectionOptional ;\n"]=]
    REASON "the input atom port is optional: without it, no events arrive (the plug-in takes no MIDI, "
           "and its parameters are ports)")

glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeDspTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 aad3c04fa19c5509c498b7a10ff6fd9ff9957051ab0ad322be4cfd011acfc5f5
             8.0.6 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
             8.0.10 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
    OLD [=["\t\tlv2:index " << indices.getPortIndexFor (PortKind::seqOutput) << " ;\n"]=]
    NEW [=["\t\tlv2:index " << indices.getPortIndexFor (PortKind::seqOutput) << " ;\n"
              "\t\tlv2:portProperty lv2:connectionOptional ;\n"]=]
    REASON "the output atom port is optional: without it, nothing is written (prepareToWrite)")

glazewheel_client_edit (
    FILE client
    FUNCTION "void prepareToWrite()"
    REVIEWED 7.0.5 ab724ee312135e5d17153a958770d72b91176fc68b444be752ee337739352c4b
             8.0.6 ab724ee312135e5d17153a958770d72b91176fc68b444be752ee337739352c4b
             8.0.10 ab724ee312135e5d17153a958770d72b91176fc68b444be752ee337739352c4b
    OLD [=[forge.setBuffer (reinterpret_cast<char*> (outputData), outputData->atom.size);]=]
    NEW [=[forge.setBuffer (reinterpret_cast<char*> (outputData), outputData != nullptr ? outputData->atom.size : 0);]=]
    REASON "run writes its events through the forge into the output port's buffer, which JUCE reads "
           "without asking whether the host connected one; with none, the forge has no room, and "
           "LV2's forge then writes nothing")

# The maintainer's homepage and e-mail, which Quillfen does not have: JUCE writes an empty one as <>,
# which a host reads as the data file's own address.
glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeDspTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 aad3c04fa19c5509c498b7a10ff6fd9ff9957051ab0ad322be4cfd011acfc5f5
             8.0.6 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
             8.0.10 d186e00aae9b25c77f4fac39e75a9aef2b61c2dfa98e383adde8d0da5737dc96
    OLD [=[              "\t\tfoaf:homepage <" JucePlugin_ManufacturerWebsite "> ;\n"
              "\t\tfoaf:mbox <" JucePlugin_ManufacturerEmail "> ;\n"]=]
    NEW [=[              << (String (JucePlugin_ManufacturerWebsite).isEmpty() ? String() : "\t\tfoaf:homepage <" + String (JucePlugin_ManufacturerWebsite) + "> ;\n")
              << (String (JucePlugin_ManufacturerEmail).isEmpty() ? String() : "\t\tfoaf:mbox <mailto:" + String (JucePlugin_ManufacturerEmail) + "> ;\n") <<]=]
    REASON "each is written only when it is given (and the e-mail as a mailto: address)")

# The unnamed programme: the processor's one programme, which the VST3's programme list keeps, has
# no name, and JUCE writes it as an LV2 preset, which hosts list as "None", a blank entry or a blank
# user preset.
glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeManifestTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 3028afe261201f7f45a944638c931cbc39073d503c210c01107f6980251c3dec
             8.0.6 3028afe261201f7f45a944638c931cbc39073d503c210c01107f6980251c3dec
             8.0.10 3028afe261201f7f45a944638c931cbc39073d503c210c01107f6980251c3dec
    OLD [=[        for (auto i = 0, end = proc.getNumPrograms(); i < end; ++i)
        {
]=]
    NEW [=[        for (auto i = 0, end = proc.getNumPrograms(); i < end; ++i)
        {
            if (proc.getProgramName (i).isEmpty())
                continue;

]=]
    REASON "a programme without a name is no preset a host can list")

#===============================================================================
# The editor and the host's ports (Lv2ControlPorts.h's EditorLink): JUCE's UI never writes a port,
# as it leaves the parameters to patch:Set messages. The editor's changes now reach the host
# through the UI's write function, and its gestures through ui:touch where the host has it, so
# that the host's controls and automation follow the editor.

glazewheel_client_edit (
    FILE client
    FUNCTION "void editorBeingDeleted (AudioProcessorEditor* editor)"
    REVIEWED 7.0.5 305745e8fddf8b34f2a2d59f777b1469bb0a7e845d40d56b365cd82afe9db51d
             8.0.6 305745e8fddf8b34f2a2d59f777b1469bb0a7e845d40d56b365cd82afe9db51d
             8.0.10 305745e8fddf8b34f2a2d59f777b1469bb0a7e845d40d56b365cd82afe9db51d
    OLD [=[processor->editorBeingDeleted (editor);
    }]=]
    NEW [=[processor->editorBeingDeleted (editor);
    }

    Lv2ControlPorts::ControlPorts& getControlPorts() noexcept { return controlPorts; }]=]
    REASON "the UI, which has the instance, reaches its ports through this, beside the editor")

glazewheel_client_edit (
    FILE client
    FUNCTION "bool hostRequestedResize = false;"
    REVIEWED 7.0.5 8633bbdb4ba966e82526de73866804a40f1725060aad7a3e96f9225da4c98ed0
             8.0.6 8633bbdb4ba966e82526de73866804a40f1725060aad7a3e96f9225da4c98ed0
             8.0.10 8633bbdb4ba966e82526de73866804a40f1725060aad7a3e96f9225da4c98ed0
    OLD [=[bool hostRequestedResize = false;]=]
    NEW [=[bool hostRequestedResize = false;
    Lv2ControlPorts::EditorLink editorLink;]=]
    REASON "the UI's last member, made after the editor and gone before it")

glazewheel_client_edit (
    FILE client
    FUNCTION "LV2UIInstance (const char*,"
    REVIEWED 7.0.5 77492e69cf3b5694262980bf7d4e445acaf3297fcc3cf67ddeac8048ff9b8226
             8.0.6 99c5154aa3eb72ad0b8986e79284a603daf92e2540680647aafb6bce07b21f73
             8.0.10 99c5154aa3eb72ad0b8986e79284a603daf92e2540680647aafb6bce07b21f73
    OLD [=[Optional<float> scaleFactorIn)]=]
    NEW [=[Optional<float> scaleFactorIn,
                   const LV2UI_Touch* touchFeatureIn)]=]
    REASON "the UI is made with the host's ui:touch, if it has one")

glazewheel_client_edit (
    FILE client
    FUNCTION "LV2UIInstance (const char*,"
    REVIEWED 7.0.5 77492e69cf3b5694262980bf7d4e445acaf3297fcc3cf67ddeac8048ff9b8226
             8.0.6 99c5154aa3eb72ad0b8986e79284a603daf92e2540680647aafb6bce07b21f73
             8.0.10 99c5154aa3eb72ad0b8986e79284a603daf92e2540680647aafb6bce07b21f73
    OLD [=[editor (plugin->createEditor())]=]
    NEW [=[editor (plugin->createEditor()),
          editorLink (plugin->getControlPorts(), writeFunctionIn, controllerIn, touchFeatureIn)]=]
    REASON "the link to the host's ports, with the UI's write function")

glazewheel_client_edit (
    FILE client
    FUNCTION "void portEvent ("
    REVIEWED 7.0.5 f0e4e4f09d3c9be0b6a7678b414486360f2642c0e5ec9897137cd7198af54d93
             8.0.6 f0e4e4f09d3c9be0b6a7678b414486360f2642c0e5ec9897137cd7198af54d93
             8.0.10 f0e4e4f09d3c9be0b6a7678b414486360f2642c0e5ec9897137cd7198af54d93
    OLD [=[void portEvent (uint32_t, uint32_t, uint32_t, const void*) {}]=]
    NEW [=[void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer) { editorLink.portEvent (port, size, format, buffer); }]=]
    REASON "a port that shows a value the plug-in does not have (a state restored since) is told the "
           "plug-in's value; the knobs follow the ports through the runs, as the processor's "
           "parameters do")

glazewheel_client_edit (
    FILE client
    FUNCTION "LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)"
    REVIEWED 7.0.5 d7fe0c36270b455a24786ccaa489c36a96b015aba0ee51b04fd6da00c610bd4d
             8.0.6 954ab2853e57002dba5fc311f165c2e32b19795359fd90e98d42cf6a96018b1f
             8.0.10 954ab2853e57002dba5fc311f165c2e32b19795359fd90e98d42cf6a96018b1f
    OLD [=[                                       resizeFeature,
                                       scaleFactor };]=]
    NEW [=[                                       resizeFeature,
                                       scaleFactor,
                                       findMatchingFeatureData<const LV2UI_Touch*> (features, LV2_UI__touch) };]=]
    REASON "the host's ui:touch, which the UI takes (LV2UIInstance), is found among its features")

glazewheel_client_edit (
    FILE client
    FUNCTION "static Result writeUiTtl (AudioProcessor& proc, const File& libraryPath)"
    REVIEWED 7.0.5 f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d
             8.0.6 f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d
             8.0.10 f54dbfa6ba965c988deeb7075cb77c6fd26d243d50ad3a7704a96c78785e208d
    OLD [=["\t\topts:options ;\n\n"]=]
    NEW [=["\t\topts:options ,\n"
              "\t\tui:touch ;\n\n"]=]
    REASON "the UI's data names ui:touch among the features it takes where a host offers them")
