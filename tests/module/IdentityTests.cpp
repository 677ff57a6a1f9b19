// The module's identity as a host reads it: the factory and its classes, the parameters the
// controller lists, units, programmes, buses, layouts and tail, and on Windows what the DLL itself
// says (exports, version resource, manifest) and its entry calls.

#include "ModuleTest.h"

#include "support/StateBytes.h"

#if defined(_WIN32)
 #include "host/WindowsSupport.h"
#endif

#include <cstring>
#include <map>
#include <vector>

using namespace moduletests;

namespace
{

//==============================================================================
constexpr const char* componentIdText = "ABCDEF019182FAEB516C666E477A7768";
constexpr const char* controllerIdText = "ABCDEF011234ABCD516C666E477A7768";

// Takes h * 31 plus the next byte for each character, so "ab" gives 97 * 31 + 98 = 3105. The cast
// to unsigned char matters for bytes above 127: where char is signed they would otherwise enter
// the sum as huge values and give a different ID.
uint32 hashOf (const char* id)
{
    // Unsigned on purpose: long strings overflow, and only unsigned arithmetic wraps modulo 2^32
    // in a defined way.
    uint32 h = 0;

    for (; *id != 0; ++id)
        h = h * 31 + (uint32) (unsigned char) *id;

    // Clears the top bit, so a sum of 0x80000001 becomes 1. VST3 leaves IDs from 0x80000000
    // upwards to the host, so a plug-in's own must stay below.
    return h & 0x7fffffff;
}

//==============================================================================
TEST_F (ModuleTest, FactoryDescribesTheVendor)
{
    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Quillfen");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    // Compared as a whole value, not bit by bit, so any further factory flag fails here.
    EXPECT_EQ (info.flags, 16) << "kUnicode alone";
}

struct ClassEntry
{
    const char* id;
    const char* category;
};

// These overloads let one template read both string kinds: PClassInfoW holds name, vendor, version
// and sdkVersion as UTF-16, while the other two forms hold them as char8. The category and
// subCategories stay char8 in all three, which is why they are compared directly.
std::string text (const char8* s) { return s; }
std::string text (const Vst::TChar* s) { return toUtf8 (s); }

/** Checks one factory entry in any of its three forms; the basic form has only the first fields. */
template <typename Info>
void expectClassInfo (const Info& info, const ClassEntry& entry)
{
    EXPECT_EQ (idToText (info.cid), entry.id);
    // This is PClassInfo::kManyInstances: a host may create as many objects of the class as it
    // likes.
    EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ (info.category, entry.category);
    EXPECT_EQ (text (info.name), "Glazewheel");

    // Must be if constexpr: PClassInfo has no such members, and a plain if would not compile for
    // it, as its body is instantiated whatever the condition says.
    if constexpr (! std::is_same_v<Info, PClassInfo>)
    {
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, "Fx|Modulation");
        EXPECT_EQ (text (info.vendor), "Quillfen");
        EXPECT_EQ (text (info.version), "1.0.0");
        EXPECT_EQ (text (info.sdkVersion), knownClientBehaviour.sdkVersion);
    }
}

TEST_F (ModuleTest, FactoryListsComponentThenController)
{
    const auto classes = factory->countClasses();
    // An assertion that stops the test, since the loops below use fixed indices and rely on at
    // least two classes being there.
    ASSERT_EQ (classes, knownClientBehaviour.listsCompatibilityClass ? 3 : 2);

    // After the two, only JUCE's compatibility class.
    for (int32 i = 2; i < classes; ++i)
    {
        PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (i, &info), kResultOk);
        EXPECT_STREQ (info.category, "Plugin Compatibility Class");
    }

    auto factory2 = Ref<IPluginFactory2>::query (factory.get());
    auto factory3 = Ref<IPluginFactory3>::query (factory.get());
    ASSERT_TRUE (factory2);
    ASSERT_TRUE (factory3);

    // The position in this array is also the class index asked of the factory, so the order is
    // part of what is tested: component at 0, controller at 1.
    const ClassEntry entries[] { { componentIdText, "Audio Module Class" }, { controllerIdText, "Component Controller Class" } };

    for (int32 i = 0; i < 2; ++i)
    {
        // Failures inside expectClassInfo are reported at its own lines, the same for both
        // classes; the trace adds which index was being checked.
        SCOPED_TRACE (i);
        const auto& entry = entries[i];

        PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (i, &info), kResultOk);
        expectClassInfo (info, entry);

        PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), kResultOk);
        expectClassInfo (info2, entry);

        PClassInfoW infoW {};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), kResultOk);
        expectClassInfo (infoW, entry);
    }
}

TEST_F (ModuleTest, FactoryCallsFollowTheClient)
{
    auto second = module.createFactory();
    // addRef returns the count after adding, so one less is the count before the call, and release
    // puts it back. With two holders it returns 3, the lambda yields 2 and the object ends at 2
    // again.
    const auto referencesOf = [] (IPluginFactory* f)
    { const auto count = f->addRef() - 1; f->release(); return count; };

    if (knownClientBehaviour.newFactoryPerCall)
    {
        EXPECT_NE (second.get(), factory.get());
        EXPECT_EQ (referencesOf (second.get()), 1u);
    }
    else
    {
        EXPECT_EQ (second.get(), factory.get());
        // One shared object, held once by the fixture's pointer and once by `second`.
        EXPECT_EQ (referencesOf (second.get()), 2u);
    }

    // Unknown classes and interfaces create nothing.
    void* obj = nullptr;
    const TUID unknown {};
    EXPECT_EQ (factory->createInstance (unknown, Vst::IComponent::iid, &obj), kNoInterface);
    EXPECT_EQ (obj, nullptr);

    PClassInfo info {};
    factory->getClassInfo (0, &info);
    // Class 0 is the component, and this asks for it through the controller's interface. The
    // refusal shows that the two are separate objects: a host must create the controller from its
    // own class ID.
    EXPECT_EQ (factory->createInstance (info.cid, Vst::IEditController::iid, &obj), kNoInterface);
    EXPECT_EQ (obj, nullptr);
}

/*  A host keeps automation under the VST3 parameter IDs, the module keeps its values under the ID
    strings: the module's own state holds the documented strings, and the hash of each is the VST3
    ID of the parameter that the string names. */
TEST_F (ModuleTest, ParameterIdsAreHashesOfTheIdStrings)
{
    auto instance = createInstance();
    const auto state = instance->saveState();
    // Guards the read below, which takes bytes 4 to 7 as the length of the text that starts at
    // byte 8.
    ASSERT_GT (state.size(), 8u);
    const auto n = support::readLittleEndian32 (&state[4]);
    // The length comes from the data, so it is checked before it is used as an end: n = 200 needs
    // a state of at least 208 bytes.
    ASSERT_LE (8u + n, state.size());
    const std::string xml (state.begin() + 8, state.begin() + 8 + n);

    std::vector<std::string> stored;
    const std::string marker = "<PARAM id=\"";

    for (auto at = xml.find (marker); at != std::string::npos; at = xml.find (marker, at + 1))
    {
        // The marker ends with the opening quote, so the ID starts right after it and runs to the
        // next quote. With the 11-character marker found at 20 and an ID of "ab", start is 31, the
        // closing quote is at 33 and substr takes 2 characters.
        const auto start = at + marker.size();
        stored.push_back (xml.substr (start, xml.find ('"', start) - start));
    }

    std::vector<std::string> documented;

    for (const auto& p : parameters)
        documented.push_back (p.id);

    // Sorting makes the order of the stored elements irrelevant. Duplicates survive it, so an ID
    // stored twice still fails the comparison.
    std::sort (stored.begin(), stored.end());
    std::sort (documented.begin(), documented.end());
    ASSERT_EQ (stored, documented) << xml;

    std::map<Vst::ParamID, std::string> titles;

    for (int32 i = 0; i < instance->controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        // An index that gives no information is passed over here; if it belonged to a documented
        // parameter, the count check below reports it as missing.
        if (instance->controller->getParameterInfo (i, info) == kResultOk)
            titles[info.id] = toUtf8 (info.title);
    }

    for (const auto& p : parameters)
    {
        // Has to come before the lookup: operator[] on a missing key would insert an empty title
        // and hide that the parameter is absent.
        ASSERT_EQ (titles.count (hashOf (p.id)), 1u) << "no parameter with the hash of " << p.id;
        EXPECT_EQ (titles[hashOf (p.id)], p.name) << p.id;
    }
}

TEST_F (ModuleTest, ControllerListsFourParametersAndBypass)
{
    auto instance = createInstance();
    auto& controller = *instance->controller;

    TUID controllerId {};
    instance->component->getControllerClassId (controllerId);
    // The component must name the same class that the factory lists second, because a host creates
    // the controller from this ID.
    EXPECT_EQ (idToText (controllerId), controllerIdText);

    ASSERT_EQ (controller.getParameterCount(), 5);

    for (int32 i = 0; i < 5; ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);
        EXPECT_EQ (info.unitId, Vst::kRootUnitId);
        EXPECT_EQ (toUtf8 (info.units), "");
        EXPECT_EQ (info.flags & Vst::ParameterInfo::kIsProgramChange, 0);

        if (i < 4)
        {
            // The shared table is indexed by the controller's own index, so the two must keep the
            // same order, with bypass after the table's four.
            const auto& facts = parameters[(size_t) i];
            EXPECT_EQ (info.id, facts.vst3Id);
            EXPECT_EQ (toUtf8 (info.title), facts.name);
            EXPECT_EQ (toUtf8 (info.shortTitle), facts.shortName);
            EXPECT_EQ (info.stepCount, 0);
            // The default is normalised through the skew: with a range of 0 to 10, a default of
            // 2.5 and a skew of 0.5, it is 0.25 to the power 0.5, which is 0.5. The tolerance
            // absorbs float rounding.
            EXPECT_NEAR (info.defaultNormalizedValue, normalisedDefault (facts), 1.0e-6);
            EXPECT_EQ (info.flags, Vst::ParameterInfo::kCanAutomate);
            // The listed default and the current value are separate answers; a new instance must
            // give the same for both.
            EXPECT_NEAR (instance->normalised (facts.vst3Id), normalisedDefault (facts), 1.0e-6);
        }
        else
        {
            EXPECT_EQ (info.id, bypassVst3Id);
            EXPECT_EQ (toUtf8 (info.title), "Bypass");
            // One step means two states, a switch; the 0 expected of the others means continuous.
            EXPECT_EQ (info.stepCount, 1);
            EXPECT_EQ (info.defaultNormalizedValue, 0.0);
            EXPECT_EQ (info.flags, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass);
        }
    }
}

TEST_F (ModuleTest, OneUnitOneProgramListNoMidi)
{
    auto instance = createInstance();

    auto units = Ref<Vst::IUnitInfo>::query (instance->controller.get());
    ASSERT_TRUE (units);
    ASSERT_EQ (units->getUnitCount(), 1);

    Vst::UnitInfo unit {};
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultOk);
    EXPECT_EQ (unit.id, Vst::kRootUnitId);
    EXPECT_EQ (unit.parentUnitId, Vst::kNoParentUnitId);
    EXPECT_EQ (toUtf8 (unit.name), "Root Unit");
    // Must equal the ID of the list read below: this is how a host finds the programme list that
    // belongs to the unit.
    EXPECT_EQ (unit.programListId, 0x70727374);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.id, 0x70727374);
    EXPECT_EQ (toUtf8 (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);

    Vst::String128 programName {};
    // Filled beforehand so that the empty name checked below proves that the call wrote to the
    // buffer; a zeroed one would pass even if left untouched.
    programName[0] = 'x';
    EXPECT_EQ (units->getProgramName (list.id, 0, programName), kResultOk);
    EXPECT_EQ (toUtf8 (programName), "");

    auto& component = *instance->component;
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kOutput), 0);
    EXPECT_NE (component.activateBus (Vst::kEvent, Vst::kInput, 0, true), kResultOk);
    EXPECT_EQ (component.getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component.getBusCount (Vst::kAudio, Vst::kOutput), 1);

    Vst::BusInfo bus {};
    ASSERT_EQ (component.getBusInfo (Vst::kAudio, Vst::kInput, 0, bus), kResultOk);
    EXPECT_EQ (toUtf8 (bus.name), "Input");
    EXPECT_EQ (bus.channelCount, 2);
    ASSERT_EQ (component.getBusInfo (Vst::kAudio, Vst::kOutput, 0, bus), kResultOk);
    EXPECT_EQ (toUtf8 (bus.name), "Output");

    auto midiMapping = Ref<Vst::IMidiMapping>::query (instance->controller.get());
    ASSERT_TRUE (midiMapping);
    Vst::ParamID mapped = 0;
    // The interface exists, but no parameter is assigned to the modulation wheel, and kResultFalse
    // is how it says so.
    EXPECT_EQ (midiMapping->getMidiControllerAssignment (0, 0, Vst::kCtrlModWheel, mapped), kResultFalse);
}

TEST_F (ModuleTest, TailSampleSizeAndLayouts)
{
    auto instance = createInstance();
    auto& processor = *instance->processor;

    // One second at 44100 Hz, before this test has set a rate. After the 48000 Hz setup below the
    // tail is 48000 samples, so it follows the rate as a fixed time.
    EXPECT_EQ (processor.getTailSamples(), 44100u);

    EXPECT_EQ (processor.canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (processor.canProcessSampleSize (Vst::kSample64), kResultFalse);
    EXPECT_NE (instance->setup (48000.0, 512, Vst::kSample64), kResultOk);
    EXPECT_EQ (instance->setup (48000.0, 512), kResultOk);
    EXPECT_EQ (processor.getTailSamples(), 48000u);

    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono, stereo = Vst::SpeakerArr::kStereo;
    EXPECT_EQ (processor.setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
    EXPECT_EQ (processor.setBusArrangements (&mono, 1, &mono, 1), kResultTrue);
    EXPECT_EQ (processor.setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);

    Vst::SpeakerArrangement surround = Vst::SpeakerArr::k51;
    EXPECT_NE (processor.setBusArrangements (&surround, 1, &surround, 1), kResultTrue);
    // Has to stay the last request: the layout read back below is the one chosen in answer to this
    // refusal, not to the surround one.
    EXPECT_NE (processor.setBusArrangements (&stereo, 1, &mono, 1), kResultTrue);

    // Both JUCE clients answer a refused arrangement as VST3 describes: they switch to the nearest
    // layout they support and leave the host to ask for it. Here that is mono on both sides.
    Vst::SpeakerArrangement in = 0, out = 0;
    processor.getBusArrangement (Vst::kInput, 0, in);
    processor.getBusArrangement (Vst::kOutput, 0, out);
    EXPECT_EQ (in, mono);
    EXPECT_EQ (out, mono);
}

#if defined(_WIN32)
/*  What Windows and hosts read from the DLL itself: the export directory, the version resource and
    the manifest, each as the loader sees it in the loaded module. */
TEST_F (ModuleTest, ExportsVersionResourceAndManifest)
{
    const auto exports = exportsOf (module.nativeHandle());
    EXPECT_EQ (exports.dllName, "Glazewheel.vst3");
    // Counts every exported function, including any exported by ordinal alone, which the list of
    // names would not show.
    EXPECT_EQ (exports.numFunctions, 3u);
    EXPECT_EQ (exports.names, (std::vector<std::string> { "ExitDll", "GetPluginFactory", "InitDll" })); // sorted, as the format wants

    const auto version = versionResourceOf (module.nativeHandle());
    ASSERT_TRUE (version.found);
    EXPECT_EQ (version.fileVersionMS, 0x00010000u) << "file version 1.0.0.0";
    EXPECT_EQ (version.fileVersionLS, 0u);
    EXPECT_EQ (version.productVersionMS, 0u) << "product version 0.0.0.0";
    EXPECT_EQ (version.productVersionLS, 0u);

    for (const auto field : { version.flagsMask, version.flags, version.os, version.type, version.subtype })
        EXPECT_EQ (field, 0u);

    using Strings = std::vector<std::pair<std::string, std::string>>;
    ASSERT_EQ (version.stringTables.size(), 1u);
    // The key is the language, 0409, followed by the code page in hexadecimal: 04E4 is 1252, so it
    // must agree with the translation pair checked below.
    ASSERT_EQ (version.stringTables.count ("040904E4"), 1u);
    EXPECT_EQ (version.stringTables.at ("040904E4"), (Strings { { "CompanyName", "Quillfen" }, { "FileDescription", "Glazewheel" }, { "FileVersion", "1.0.0" }, { "ProductName", "Glazewheel" }, { "ProductVersion", "1.0.0" } }));
    EXPECT_EQ (version.translations, (std::vector<std::pair<uint16_t, uint16_t>> { { 0x0409, 1252 } }));

    // The manifest, with either quoting style an XML writer may choose.
    auto manifest = resourceText (module.nativeHandle(), 24, 2);
    std::replace (manifest.begin(), manifest.end(), '\'', '"');
    ASSERT_FALSE (manifest.empty()) << "no manifest with type 24, ID 2";

    // Each attribute is searched for on its own, so their order and the layout of the XML do not
    // matter.
    for (const auto* part : { "level=\"asInvoker\"", "uiAccess=\"false\"", "name=\"Microsoft.Windows.Common-Controls\"",
                              "version=\"6.0.0.0\"", "processorArchitecture=\"*\"", "language=\"*\"" })
        EXPECT_NE (manifest.find (part), std::string::npos) << part << " in\n"
                                                            << manifest;
}

TEST_F (ModuleTest, InitDllAndExitDllAlwaysAnswerTrue)
{
    using Function = bool (PLUGIN_API*)();
    const auto initDll = reinterpret_cast<Function> (module.symbol ("InitDll"));
    const auto exitDll = reinterpret_cast<Function> (module.symbol ("ExitDll"));
    ASSERT_NE (initDll, nullptr);
    ASSERT_NE (exitDll, nullptr);

    // Nested, reversed and alternating orders, some starting with an exit that no init here
    // preceded. Each string holds two of each letter, so the calls balance over every round.
    for (const auto* order : { "iiee", "eeii", "ieie", "eiei" })
        for (const auto* c = order; *c != 0; ++c)
            EXPECT_TRUE (*c == 'i' ? initDll() : exitDll()) << order;
}

#endif

} // namespace
