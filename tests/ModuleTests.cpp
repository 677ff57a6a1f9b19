// The built VST3 module, loaded and driven through the VST3 interfaces only, as a host drives it.
// Expected values are the plug-in's published identity and byte layouts. The same tests run on the
// Linux bundle and, cross-built, on the Windows module under Wine.

#include "support/FlangerModel.h"
#include "support/ModuleFixture.h"
#include "support/ParameterFacts.h"
#include "support/SameBits.h"
#include "support/StateBytes.h"
#include "support/WhiteNoise.h"

#if GLAZEWHEEL_COUNT_ALLOCATIONS
 #include "support/AllocationCounter.h"
#endif

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#if defined(_WIN32)
 #include "host/WindowsSupport.h"
#else
 #include "support/XErrors.h"
 #include <X11/Xutil.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>

using namespace host;

namespace
{

// Set from the command line, with the module under test.
std::string referenceToWrite, referenceToCompare, screenshotPath;

//==============================================================================
/*  Where the VST3 client compiled into the module behaves differently between the JUCE versions we
    build against. Each entry is checked, so a change in either version shows up here.
*/
struct ClientBehaviour
{
    const char* sdkVersion; // the SDK version string in the class information
    bool newFactoryPerCall; // GetPluginFactory makes a new factory with one reference
    // What the controller answers when handed the component's state. The state round trip test
    // compares the answer with this field; the factory tests use the other two.
    tresult controllerSetComponentState;
};

// The row is picked when this test program is compiled, not from the module it loads, so both must
// be built against the same JUCE major version. Otherwise the SDK string, the factory's reference
// counts and the setComponentState answer are checked against the wrong row.
constexpr ClientBehaviour knownClientBehaviour = GLAZEWHEEL_JUCE_MAJOR >= 8
                                                     ? ClientBehaviour { "VST 3.7.12", true, kResultTrue }
                                                     : ClientBehaviour { "VST 3.7.2", false, kNotImplemented };

//==============================================================================
constexpr const char* componentIdText = "ABCDEF019182FAEB516C666E477A7768";
// Looked for in two places that must agree: the second class the factory lists, and the ID the
// component gives for its controller. A host uses the latter to find the controller that belongs
// to the component.
constexpr const char* controllerIdText = "ABCDEF011234ABCD516C666E477A7768";

using support::bypassVst3Id;
using support::ParameterFacts;
using support::parameters;

// A multiply-by-31 hash over the bytes, wrapping modulo 2^32. For "mix" (109, 105, 120): 109 * 31
// + 105 = 3484, then 3484 * 31 + 120 = 108124. The cast to unsigned char gives a byte above 127
// the same value whether or not char is signed.
uint32 hashOf (const char* id)
{
    uint32 h = 0;

    for (; *id != 0; ++id)
        h = h * 31 + (uint32) (unsigned char) *id;

    // Clears the top bit, so that the ID stays within the 31 bits VST3 leaves to plug-ins and is
    // not negative when read as a signed number.
    return h & 0x7fffffff;
}

/** A parameter's value in its own units for a normalised value: the skewed map onto the range,
    then the 0.01 grid counted from the minimum, clamped. */
float plainFromNormalised (const ParameterFacts& p, double normalised)
{
    // Float from here on, on purpose: the result feeds the reference model in the bit-for-bit
    // test, where working in double could give a neighbouring float and fail a block.
    const auto n = std::clamp ((float) normalised, 0.0f, 1.0f);
    // This is n to the power 1 / skew, written with exp and log. With a skew of 0.5, n = 0.25
    // gives 0.0625. Zero bypasses the logarithm, which has no finite value there, and a skew of 1
    // bypasses it so that n comes through without rounding.
    const auto proportion = p.skew != 1.0f && n > 0.0f ? std::exp (std::log (n) / p.skew) : n;
    const auto mapped = p.minimum + (p.maximum - p.minimum) * proportion;
    // Adding 0.5 before the floor rounds to the nearest step, halves upwards. With a minimum of 0,
    // a mapped value of 0.237 is 23.7 steps, becomes 24.2, floors to 24 and gives 0.24.
    const auto snapped = p.minimum + 0.01f * std::floor ((mapped - p.minimum) / 0.01f + 0.5f);
    // Clamped after snapping, since rounding up to the next step can pass the maximum by a little.
    return std::clamp (snapped, p.minimum, p.maximum);
}

// Undoes the skewed map but not the snapping: a value that came from plainFromNormalised returns
// as the normalised value of its grid step, not as the one first sent. The plain value must not
// lie below the minimum, because a negative base with a fractional exponent gives no number.
double normalisedFromPlain (const ParameterFacts& p, float plain)
{
    return std::pow ((plain - p.minimum) / (p.maximum - p.minimum), (double) p.skew);
}

double normalisedDefault (const ParameterFacts& p)
{
    return normalisedFromPlain (p, p.defaultValue);
}

//==============================================================================
struct ModuleTest : ModuleFixture
{
    // The caller owns the instance. An invalid one is reported but still returned, as EXPECT does
    // not stop the test.
    std::unique_ptr<Instance> createInstance()
    {
        auto instance = std::make_unique<Instance> (*factory, hostApp);
        EXPECT_TRUE (instance->isValid());
        return instance;
    }
};

//==============================================================================
TEST_F (ModuleTest, FactoryDescribesTheVendor)
{
    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Quillfen");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    // Checked as a bare number and then by name. The equality also says that no other factory flag
    // is set beside the Unicode one.
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

// Just what differs between the plug-in's two classes. What they share, such as name, vendor and
// version, is written out in expectClassInfo.
struct ClassEntry
{
    const char* id;
    const char* category;
};

// Two overloads under one name let expectClassInfo treat the narrow strings of the older forms and
// the UTF-16 strings of PClassInfoW alike.
std::string text (const char8* s) { return s; }
std::string text (const Vst::TChar* s) { return toUtf8 (s); }

/** Checks one factory entry in any of its three forms; the basic form has only the first fields. */
template <typename Info>
void expectClassInfo (const Info& info, const ClassEntry& entry)
{
    EXPECT_EQ (idToText (info.cid), entry.id);
    EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ (info.category, entry.category);
    EXPECT_EQ (text (info.name), "Glazewheel");

    // This has to be if constexpr: PClassInfo has none of the members below, so with a plain if
    // the template would not compile for it.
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
    ASSERT_EQ (factory->countClasses(), 2);

    // The newer interfaces are asked of the same factory object. A host uses the newest form it
    // knows, so the three descriptions of a class must not disagree.
    auto factory2 = Ref<IPluginFactory2>::query (factory.get());
    auto factory3 = Ref<IPluginFactory3>::query (factory.get());
    ASSERT_TRUE (factory2);
    ASSERT_TRUE (factory3);

    // The order is part of what is tested: index 0 is the component, and
    // FactoryCallsFollowTheClient relies on that when it takes class 0.
    const ClassEntry entries[] { { componentIdText, "Audio Module Class" }, { controllerIdText, "Component Controller Class" } };

    for (int32 i = 0; i < 2; ++i)
    {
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
    // addRef returns the count including the reference it has just added, so one is taken off, and
    // release puts the count back. For a factory held by both factory and second, addRef gives 3
    // and the lambda returns 2.
    const auto referencesOf = [] (IPluginFactory* f)
    { const auto count = f->addRef() - 1; f->release(); return count; };

    if (knownClientBehaviour.newFactoryPerCall)
    {
        EXPECT_NE (second.get(), factory.get());
        // Held by second alone; the fixture's factory is another object with a count of its own.
        EXPECT_EQ (referencesOf (second.get()), 1u);
    }
    else
    {
        EXPECT_EQ (second.get(), factory.get());
        // One shared object, with one reference held by the fixture and one by second.
        EXPECT_EQ (referencesOf (second.get()), 2u);
    }

    // Unknown classes and interfaces create nothing.
    void* obj = nullptr;
    const TUID unknown {};
    EXPECT_EQ (factory->createInstance (unknown, Vst::IComponent::iid, &obj), kNoInterface);
    EXPECT_EQ (obj, nullptr);

    PClassInfo info {};
    factory->getClassInfo (0, &info);
    // A class the factory knows, asked for an interface it does not have: component and controller
    // are separate classes here, so the component's class must refuse IEditController.
    EXPECT_EQ (factory->createInstance (info.cid, Vst::IEditController::iid, &obj), kNoInterface);
    EXPECT_EQ (obj, nullptr);
}

TEST_F (ModuleTest, ParameterIdsAreHashesOfTheIdStrings)
{
    // In the order of the parameters table, since they are matched by index. Other tests lean on
    // the same order: 0 is the rate and 3 the mix. Hosts store automation under the hashed IDs, so
    // renaming a string cuts existing projects off from the parameter.
    const char* ids[] { "rate", "depth", "feedback", "mix" };

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (hashOf (ids[i]), parameters[i].vst3Id) << ids[i];
}

TEST_F (ModuleTest, ControllerListsFourParametersAndBypass)
{
    auto instance = createInstance();
    auto& controller = *instance->controller;

    TUID controllerId {};
    instance->component->getControllerClassId (controllerId);
    EXPECT_EQ (idToText (controllerId), controllerIdText);

    // The four parameters of the table, then the bypass the client adds at index 4.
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
            const auto& facts = parameters[(size_t) i];
            EXPECT_EQ (info.id, facts.vst3Id);
            EXPECT_EQ (toUtf8 (info.title), facts.name);
            EXPECT_EQ (toUtf8 (info.shortTitle), facts.shortName);
            EXPECT_EQ (info.stepCount, 0);
            // A tolerance is needed because the default passes through float arithmetic and a
            // power on its way to a normalised value.
            EXPECT_NEAR (info.defaultNormalizedValue, normalisedDefault (facts), 1.0e-6);
            // Equality, not a bit test, so that any further flag, such as read-only or hidden,
            // fails as well.
            EXPECT_EQ (info.flags, Vst::ParameterInfo::kCanAutomate);
            EXPECT_NEAR (instance->normalised (facts.vst3Id), normalisedDefault (facts), 1.0e-6);
        }
        else
        {
            EXPECT_EQ (info.id, bypassVst3Id);
            EXPECT_EQ (toUtf8 (info.title), "Bypass");
            // One step means two states, on and off; the zero expected of the other four means
            // continuous.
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
    // The same number must come back as the ID of the one program list below, as this is how a
    // host finds the list that belongs to the unit.
    EXPECT_EQ (unit.programListId, 0x70727374);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.id, 0x70727374);
    EXPECT_EQ (toUtf8 (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);

    Vst::String128 programName {};
    // A marker: if the call answered kResultOk without writing to the buffer, the x would still be
    // there and the check for an empty name would fail.
    programName[0] = 'x';
    EXPECT_EQ (units->getProgramName (list.id, 0, programName), kResultOk);
    EXPECT_EQ (toUtf8 (programName), "");

    auto& component = *instance->component;
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kOutput), 0);
    // With no event bus there is nothing to activate, so the request must be refused and not
    // quietly accepted.
    EXPECT_NE (component.activateBus (Vst::kEvent, Vst::kInput, 0, true), kResultOk);
    EXPECT_EQ (component.getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component.getBusCount (Vst::kAudio, Vst::kOutput), 1);

    Vst::BusInfo bus {};
    ASSERT_EQ (component.getBusInfo (Vst::kAudio, Vst::kInput, 0, bus), kResultOk);
    EXPECT_EQ (toUtf8 (bus.name), "Input");
    EXPECT_EQ (bus.channelCount, 2);
    ASSERT_EQ (component.getBusInfo (Vst::kAudio, Vst::kOutput, 0, bus), kResultOk);
    EXPECT_EQ (toUtf8 (bus.name), "Output");

    // The interface is present, yet it assigns no parameter to the modulation wheel. Hosts may
    // query it without getting an assignment.
    auto midiMapping = Ref<Vst::IMidiMapping>::query (instance->controller.get());
    ASSERT_TRUE (midiMapping);
    Vst::ParamID mapped = 0;
    EXPECT_EQ (midiMapping->getMidiControllerAssignment (0, 0, Vst::kCtrlModWheel, mapped), kResultFalse);
}

TEST_F (ModuleTest, TailSampleSizeAndLayouts)
{
    auto instance = createInstance();
    auto& processor = *instance->processor;

    // The tail is one second of samples. Before any setup it is reckoned at 44100 Hz; after the
    // setup at 48000 Hz below it must have become 48000.
    EXPECT_EQ (processor.getTailSamples(), 44100u);

    EXPECT_EQ (processor.canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (processor.canProcessSampleSize (Vst::kSample64), kResultFalse);
    // The refused 64-bit setup comes first, so that the 32-bit one after it also shows that a
    // refusal leaves the processor usable.
    EXPECT_NE (instance->setup (48000.0, 512, Vst::kSample64), kResultOk);
    EXPECT_EQ (instance->setup (48000.0, 512), kResultOk);
    EXPECT_EQ (processor.getTailSamples(), 48000u);

    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono, stereo = Vst::SpeakerArr::kStereo;
    // Stereo, mono, stereo: the layout is changed in both directions, and the module stands at
    // stereo when the refused layouts are tried. The mono read back at the end can therefore come
    // only from those refusals.
    EXPECT_EQ (processor.setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
    EXPECT_EQ (processor.setBusArrangements (&mono, 1, &mono, 1), kResultTrue);
    EXPECT_EQ (processor.setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);

    Vst::SpeakerArrangement surround = Vst::SpeakerArr::k51;
    EXPECT_NE (processor.setBusArrangements (&surround, 1, &surround, 1), kResultTrue);
    EXPECT_NE (processor.setBusArrangements (&stereo, 1, &mono, 1), kResultTrue);

    // Both JUCE clients answer a refused arrangement as VST3 describes: they switch to the nearest
    // layout they support and leave the host to ask for it. Here that is mono on both sides.
    Vst::SpeakerArrangement in = 0, out = 0;
    // Both variables start at 0, which is not the mono arrangement, so a call that wrote nothing
    // would fail the checks.
    processor.getBusArrangement (Vst::kInput, 0, in);
    processor.getBusArrangement (Vst::kOutput, 0, out);
    EXPECT_EQ (in, mono);
    EXPECT_EQ (out, mono);
}

TEST_F (ModuleTest, EditorViewOnlyByNameAndOneAtATime)
{
    auto instance = createInstance();
    auto& controller = *instance->controller;

    EXPECT_EQ (controller.createView ("something else"), nullptr);

    auto view = Ref<IPlugView> (controller.createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (view);

    // Just the type named by platformViewType may be accepted. The others must answer
    // kResultFalse, not some other failure code, since the comparison is exact.
    for (const auto* type : { kPlatformTypeHWND, kPlatformTypeX11EmbedWindowID, kPlatformTypeNSView, kPlatformTypeHIView, kPlatformTypeUIView })
        EXPECT_EQ (view->isPlatformTypeSupported (type), std::strcmp (type, platformViewType) == 0 ? kResultTrue : kResultFalse) << type;

    ViewRect size {};
    ASSERT_EQ (view->getSize (&size), kResultOk);
    // The windows that the editor tests create have this same size, and their pixel and mouse
    // positions are counted within it. A new editor size means changing those as well.
    EXPECT_EQ (size.getWidth(), 540);
    EXPECT_EQ (size.getHeight(), 370);
    EXPECT_NE (view->canResize(), kResultTrue);

    EXPECT_EQ (controller.createView (Vst::ViewType::kEditor), nullptr) << "an editor is already open";

    // Drops the test's reference to the first view. While it is held the controller refuses a
    // second editor, so this must come before the next createView.
    view = {};
    auto again = Ref<IPlugView> (controller.createView (Vst::ViewType::kEditor));
    EXPECT_TRUE (again);
}

/*  The editor's knob dragged as a user drags it: what the host sees for each drag is beginEdit, one
    performEdit or more, then endEdit, all for the knob's parameter and in that order. Two drags,
    up over the rate knob; the second starts 20 pixels to the right so that its press is no
    double click (which would set the default). */
struct KnobDrag
{
    // The press is at (startX, startY), followed by steps moves of step pixels each, along y
    // alone. Window coordinates grow downwards, so a negative step drags up.
    int startX, startY, step, steps;
};

// Each drag climbs 60 pixels: 306 + 20 * -3 = 246, where the button is released.
constexpr KnobDrag rateKnobDrags[] { { 78, 306, -3, 20 }, { 98, 306, -3, 20 } };

// Reads the edits that the instance's handler has recorded and reduces them to one letter per
// stage. Call it once the drags in rateKnobDrags have been sent and pumped, with nothing else
// edited before: events left over from elsewhere would lengthen the sequence.
void expectOneGesturePerDrag (Instance& instance, const ParameterFacts& dragged)
{
    std::string sequence;
    // Below the normalised range, so that without any performEdit the check for a raised value
    // fails.
    double lastValue = -1.0;

    for (const auto& event : instance.handler.events)
    {
        EXPECT_EQ (event.id, dragged.vst3Id) << "an edit of another parameter: " << event.kind;

        // Runs of performEdit count as one 'p'.
        if (event.kind != 'p' || sequence.empty() || sequence.back() != 'p')
            sequence += event.kind;

        if (event.kind == 'p')
            lastValue = event.value;
    }

    std::string expected;

    // One "bpe" per drag, hence "bpebpe" for the two in the table. The loop follows the table if a
    // drag is added.
    for (size_t i = 0; i < std::size (rateKnobDrags); ++i)
        expected += "bpe";

    EXPECT_EQ (sequence, expected) << "b: beginEdit, p: performEdit (one or more), e: endEdit";
    EXPECT_GT (lastValue, normalisedDefault (dragged)) << "dragging up raises the rate";
    // Compared exactly: the number the host was told and the one the controller answers with must
    // be the same double, not merely close.
    EXPECT_EQ (lastValue, instance.normalised (dragged.vst3Id)) << "the controller holds the last value it reported";
}

#if defined(_WIN32)
/*  The editor in a real top-level window, as a Windows host embeds it: its pixels are read back
    from the window and, when asked for, saved as a screenshot, and its knob is dragged. */
TEST_F (ModuleTest, EditorAppearsPaintsTakesADragAndCloses)
{
    TestWindow window (540, 370);
    ASSERT_TRUE (window.isValid());

    {
        // Made in an inner block, so that the frame, the view and the instance are gone before the
        // window they were attached to is destroyed.
        auto instance = createInstance();
        auto view = Ref<IPlugView> (instance->controller->createView (Vst::ViewType::kEditor));
        ASSERT_TRUE (view);

        PlugFrame frame (hostApp);
        view->setFrame (&frame);
        ASSERT_EQ (view->attached (window.handle(), kPlatformTypeHWND), kResultOk);

        uint32 pixel = 0;

        // Painting happens some time after attaching, as messages are pumped. The loop looks after
        // each of at most 40 rounds and stops as soon as the background colour appears; if it
        // never does, the checks below report it.
        for (int attempt = 0; attempt < 40 && pixel != 0x291826; ++attempt)
        {
            hostApp.pump (50);
            pixel = window.capture().pixelAt (270, 168);
        }

        // Captured once more after the wait, so that the pixel checks and the screenshot describe
        // the same picture.
        const auto image = window.capture();
        EXPECT_EQ (image.pixelAt (270, 168), 0x291826u) << "the donut's hole shows the background";
        EXPECT_EQ (image.pixelAt (270, 80), 0x291826u) << "background above the donut";
        EXPECT_LE (channelDistance (image.pixelAt (313, 165), 0xfff4db), 2) << "sprinkle 0's centre";
        EXPECT_TRUE (window.hasChildWindow()) << "the editor embeds a window of its own";

        if (! screenshotPath.empty())
        {
            EXPECT_TRUE (image.writePng (screenshotPath)) << screenshotPath;
        }

        for (const auto& drag : rateKnobDrags)
        {
            // Pumps after each posted action, so that the editor has a chance to handle it before
            // the next one is posted. The position is worked out from the start and not
            // accumulated.
            const auto post = [&] (TestWindow::Mouse action, int step)
            {
                EXPECT_TRUE (window.postMouse (action, drag.startX, drag.startY + step * drag.step));
                hostApp.pump (10);
            };

            post (TestWindow::Mouse::press, 0);

            for (int step = 1; step <= drag.steps; ++step)
                post (TestWindow::Mouse::dragTo, step);

            // Released where the last move ended, so the release itself does not move the knob
            // further.
            post (TestWindow::Mouse::release, drag.steps);
        }

        expectOneGesturePerDrag (*instance, parameters[0]);

        // The closing order matters. The view is detached first and then told to forget its frame:
        // the frame was declared after the view and so is destroyed before it, which would leave
        // the view with a dangling pointer. The last pump lets pending messages run while the
        // instance still exists.
        EXPECT_EQ (view->removed(), kResultOk);
        view->setFrame (nullptr);
        hostApp.pump (50);
    }
}

/*  What Windows and hosts read from the DLL itself: the export directory, the version resource and
    the manifest, each as the loader sees it in the loaded module. */
TEST_F (ModuleTest, ExportsVersionResourceAndManifest)
{
    const auto exports = exportsOf (module.nativeHandle());
    // The name stored in the export directory, which does not change when the file on disk is
    // renamed.
    EXPECT_EQ (exports.dllName, "Glazewheel.vst3");
    EXPECT_EQ (exports.numFunctions, 3u);
    EXPECT_EQ (exports.names, (std::vector<std::string> { "ExitDll", "GetPluginFactory", "InitDll" })); // sorted, as the format wants

    const auto version = versionResourceOf (module.nativeHandle());
    ASSERT_TRUE (version.found);
    // The upper 16 bits hold the major number and the lower 16 the minor, so 0x00010000 is 1.0.
    // The LS field holds the other two numbers in the same way.
    EXPECT_EQ (version.fileVersionMS, 0x00010000u) << "file version 1.0.0.0";
    EXPECT_EQ (version.fileVersionLS, 0u);
    EXPECT_EQ (version.productVersionMS, 0u) << "product version 0.0.0.0";
    EXPECT_EQ (version.productVersionLS, 0u);

    for (const auto field : { version.flagsMask, version.flags, version.os, version.type, version.subtype })
        EXPECT_EQ (field, 0u);

    using Strings = std::vector<std::pair<std::string, std::string>>;
    ASSERT_EQ (version.stringTables.size(), 1u);
    // The key is the language and the code page in hexadecimal: 0409, and 04E4, which is 1252. The
    // translation pair checked below must name the same two, because readers use it to build this
    // key.
    ASSERT_EQ (version.stringTables.count ("040904E4"), 1u);
    EXPECT_EQ (version.stringTables.at ("040904E4"), (Strings { { "CompanyName", "Quillfen" }, { "FileDescription", "Glazewheel" }, { "FileVersion", "1.0.0" }, { "ProductName", "Glazewheel" }, { "ProductVersion", "1.0.0" } }));
    EXPECT_EQ (version.translations, (std::vector<std::pair<uint16_t, uint16_t>> { { 0x0409, 1252 } }));

    // The manifest, with either quoting style an XML writer may choose.
    auto manifest = resourceText (module.nativeHandle(), 24, 2);
    std::replace (manifest.begin(), manifest.end(), '\'', '"');
    ASSERT_FALSE (manifest.empty()) << "no manifest with type 24, ID 2";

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

    // Each string is a sequence of calls, i for InitDll and e for ExitDll. The answer must not
    // depend on what was called before, not even for an exit that comes first. Each sequence has
    // two of either, so the calls are balanced when it ends.
    for (const auto* order : { "iiee", "eeii", "ieie", "eiei" })
        for (const auto* c = order; *c != 0; ++c)
            EXPECT_TRUE (*c == 'i' ? initDll() : exitDll()) << order;
}

#else
/*  Mouse input sent straight to the plug-in's window, as the X server delivers a user's: a
    left-button press, moves with the button held, a release. The window sits at the top left of
    the screen, so its coordinates are the screen's. */
void sendMouse (Display* display, Window target, int type, int x, int y, Time time)
{
    // XEvent is a union, so the fields shared by button and motion events are filled in once,
    // through the button's view of it.
    XEvent event {};
    auto& e = event.xbutton; // the motion event's fields up to its state are the same
    e.type = type;
    e.send_event = True;
    e.display = display;
    e.window = target;
    e.root = DefaultRootWindow (display);
    e.subwindow = None;
    e.time = time;
    e.x = e.x_root = x;
    e.y = e.y_root = y;
    e.same_screen = True;

    // Past the state field the two event types differ, so the rest is written through the type
    // that is being sent.
    if (type == MotionNotify)
    {
        event.xmotion.state = Button1Mask;
        event.xmotion.is_hint = NotifyNormal;
        event.xmotion.same_screen = True;
    }
    else
    {
        // In X the state tells which buttons were down just before the event: none for the press,
        // the left one for its release.
        e.state = type == ButtonRelease ? Button1Mask : 0;
        e.button = Button1;
    }

    // XSendEvent delivers to the clients that have selected this kind of event on the window, so
    // the mask must fit the type or the event reaches nobody.
    const long mask = type == ButtonPress ? ButtonPressMask : (type == ButtonRelease ? ButtonReleaseMask : PointerMotionMask);
    XSendEvent (display, target, False, mask, &event);
    // Xlib buffers requests. Without the flush the event could stay in this connection's buffer
    // while the test pumps the plug-in and waits for it to react.
    XFlush (display);
}

TEST_F (ModuleTest, EditorAppearsPaintsTakesADragAndCloses)
{
    // Declared before anything else in the test, so it stays in force until the window is
    // destroyed and the display closed.
    const support::ToleratingXErrors toleratingXErrors;
    auto* display = openDisplay();
    ASSERT_NE (display, nullptr) << "this test needs an X display";

    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 540, 370, 0, 0, 0);
    XMapWindow (display, parent);
    // Waits until the server has handled the requests, so that the window exists before its ID is
    // given to the plug-in.
    XSync (display, False);

    {
        auto instance = createInstance();
        auto view = Ref<IPlugView> (instance->controller->createView (Vst::ViewType::kEditor));
        ASSERT_TRUE (view);

        PlugFrame frame (hostApp);
        view->setFrame (&frame);
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID), kResultOk);

        // Let the plug-in's window map and paint through the host's run loop.
        unsigned long pixel = 0;

        for (int attempt = 0; attempt < 40 && pixel != 0x291826; ++attempt)
        {
            hostApp.pump (50);
            // Clears this connection's backlog before the server is asked for the picture.
            XSync (display, False);

            // XGetImage returns null when it fails. The pixel then keeps its old value and the
            // next round tries again. An image that is returned belongs to the caller and is
            // destroyed within the round.
            if (auto* image = XGetImage (display, parent, 270, 168, 1, 1, AllPlanes, ZPixmap))
            {
                // Keeps the 24 colour bits: on a deeper visual the bits above them are not part of
                // the colour and would spoil the comparison.
                pixel = XGetPixel (image, 0, 0) & 0xffffff;
                XDestroyImage (image);
            }
        }

        EXPECT_EQ (pixel, 0x291826u) << "the donut's hole shows the background";

        Window root = 0, parentOfChild = 0, editorWindow = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;
        // The list of children comes back in memory that Xlib allocated, or as null when there are
        // none. The first child is taken as the editor's window, and the list is freed once its ID
        // is copied.
        XQueryTree (display, parent, &root, &parentOfChild, &children, &numChildren);
        EXPECT_GE (numChildren, 1u) << "the editor embeds a window of its own";

        if (children != nullptr)
        {
            editorWindow = children[0];
            XFree (children);
        }

        // Without a child window there is nowhere to send the mouse. The expectation above has
        // failed by then, and the test still goes on to close the view properly.
        if (editorWindow != 0)
        {
            // Event times are made up, in milliseconds, and must grow. The first drag presses at
            // 1020, moves until 1420 and releases at 1440; adding 5000 puts the second press at
            // 6460, too late to count as a double click.
            Time time = 1000;

            for (const auto& drag : rateKnobDrags)
            {
                const auto send = [&] (int type, int step)
                {
                    sendMouse (display, editorWindow, type, drag.startX, drag.startY + step * drag.step, time += 20);
                    hostApp.pump (10);
                };

                send (ButtonPress, 0);

                for (int step = 1; step <= drag.steps; ++step)
                    send (MotionNotify, step);

                send (ButtonRelease, drag.steps);
                time += 5000;
            }

            expectOneGesturePerDrag (*instance, parameters[0]);
        }

        // Detach, forget the frame, pump, and only then destroy the parent window outside the
        // block. The frame dies before the view, so the view must not still point to it.
        EXPECT_EQ (view->removed(), kResultOk);
        view->setFrame (nullptr);
        hostApp.pump (50);
    }

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}

#endif

//==============================================================================
/*  Component state: the processor's blob, then JUCE's private section with the bypass flag. */
using support::readLittleEndian32;
using support::readLittleEndian64;

struct ModuleStateTest : ModuleTest
{
    // Does both halves of a host's work: it tells the controller, then delivers the same value to
    // the processor in the parameter queue of a silent 32-sample block. The instance must be set
    // up and started with room for such a block.
    void setParameter (Instance& instance, Vst::ParamID id, double normalised)
    {
        instance.controller->setParamNormalized (id, normalised);
        ParameterChanges changes;
        changes.add (id, 0, normalised);
        std::vector<std::vector<float>> silence (2, std::vector<float> (32));
        instance.process (silence, 32, &changes);
    }

    // The four parameters at indexes 0 to 3, in table order, and the bypass at 4.
    std::vector<double> valuesOf (Instance& instance)
    {
        std::vector<double> values;

        for (const auto& p : parameters)
            values.push_back (instance.normalised (p.vst3Id));

        values.push_back (instance.normalised (bypassVst3Id));
        return values;
    }
};

TEST_F (ModuleStateTest, ComponentStateHasTheDocumentedLayout)
{
    auto instance = createInstance();
    instance->setup (48000.0, 512);
    instance->start();

    for (bool bypassed : { false, true })
    {
        setParameter (*instance, bypassVst3Id, bypassed ? 1.0 : 0.0);
        const auto bytes = instance->saveState();
        SCOPED_TRACE (bypassed ? "bypassed" : "active");

        // An assertion, because the lines below index into the bytes; a shorter state has to end
        // the test here.
        ASSERT_GT (bytes.size(), 69u);
        const auto n = readLittleEndian32 (&bytes[4]);
        EXPECT_EQ (readLittleEndian32 (&bytes[0]), 0x21324356u);
        // The 69 bytes around the n bytes of XML: 8 of header, 1 zero after the text, a zero
        // 64-bit field at 9 + n, the 29-byte private tree at 17 + n, its length at 46 + n, and the
        // 15 letters of the closing text at 54 + n.
        EXPECT_EQ (bytes.size(), n + 69);
        EXPECT_EQ (bytes[8 + n], 0);
        EXPECT_EQ (readLittleEndian64 (&bytes[9 + n]), 0);

        const auto tree = support::privateTree (bypassed);
        EXPECT_TRUE (std::equal (tree.begin(), tree.end(), bytes.begin() + (long) (17 + n)));
        EXPECT_EQ (readLittleEndian64 (&bytes[46 + n]), 29);
        EXPECT_EQ (std::string (bytes.end() - 15, bytes.end()), "JUCEPrivateData");
        // Counted from the end, this is offset n + 44, the last but one byte of the tree that
        // starts at n + 17. It is the byte that carries the bypass flag.
        EXPECT_EQ (bytes[bytes.size() - 25], bypassed ? 2 : 3);

        const std::string xml (bytes.begin() + 8, bytes.begin() + 8 + n);
        EXPECT_EQ (xml.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <RaverIrirera>", 0), 0u) << xml;
    }
}

TEST_F (ModuleStateTest, StateRoundTripRestoresParametersAndBypass)
{
    auto instance = createInstance();
    instance->setup (44100.0, 256);
    instance->start();

    const double saved[] { 0.5, 0.25, 0.0, 0.75 };

    for (size_t i = 0; i < 4; ++i)
        setParameter (*instance, parameters[i].vst3Id, saved[i]);

    setParameter (*instance, bypassVst3Id, 1.0);
    const auto state = instance->saveState();

    // Moves everything away from the saved values first, and switches the bypass off, so that a
    // load which did nothing could not pass.
    for (const auto& p : parameters)
        setParameter (*instance, p.vst3Id, 1.0);

    setParameter (*instance, bypassVst3Id, 0.0);

    EXPECT_EQ (instance->loadState (state), kResultTrue);
    const auto after = valuesOf (*instance);

    // The processor holds each value snapped to its grid (rate 0.5 is 1.29 Hz).
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (after[i], normalisedFromPlain (parameters[i], plainFromNormalised (parameters[i], saved[i])), 1.0e-6)
            << "parameter " << i;

    EXPECT_EQ (after[4], 1.0);

    // The controller follows the component's state when the host hands it over.
    MemoryStream stream (state);
    // Handed over through a stream of its own that starts at the first byte. The answer depends on
    // the JUCE version, so it is compared with the table and not with a fixed success code.
    EXPECT_EQ (instance->controller->setComponentState (&stream), knownClientBehaviour.controllerSetComponentState);
}

TEST_F (ModuleStateTest, StateWithoutOrWithEmptyPrivateSection)
{
    auto instance = createInstance();
    instance->setup (44100.0, 256);
    instance->start();

    setParameter (*instance, parameters[3].vst3Id, 0.2);
    const auto full = instance->saveState();
    const auto n = readLittleEndian32 (&full[4]);
    // The header's 8 bytes, the n bytes of XML and the zero after them: a state that ends before
    // the private section starts.
    const std::vector<uint8> blob (full.begin(), full.begin() + 9 + n);
    const auto emptyPrivate = support::withPrivateTree (blob, {});

    for (const auto* bytes : std::array<const std::vector<uint8>*, 2> { &blob, &emptyPrivate })
    {
        // Neither value is the saved one: the state has mix 0.2 and was taken with the bypass
        // never switched on. After the load the mix must have followed the state, and the bypass
        // must still be on because neither variant says anything about it.
        setParameter (*instance, parameters[3].vst3Id, 0.9);
        setParameter (*instance, bypassVst3Id, 1.0);

        EXPECT_EQ (instance->loadState (*bytes), kResultTrue);
        EXPECT_NEAR (instance->normalised (parameters[3].vst3Id), 0.2, 1.0e-6) << "mix restored";
        EXPECT_EQ (instance->normalised (bypassVst3Id), 1.0) << "bypass unchanged";
    }

    // No bytes at all is the one input here that is answered with failure; the changed state below
    // is still answered with kResultTrue.
    EXPECT_EQ (instance->loadState ({}), kResultFalse);

    auto foreign = full;
    foreign[0] = 'X';
    EXPECT_EQ (instance->loadState (foreign), kResultTrue);
    EXPECT_NEAR (instance->normalised (parameters[3].vst3Id), 0.2, 1.0e-6);
}

/*  Component states are outside input: crafted ones must neither crash the module nor make it
    read outside the bytes it was given, and must leave the parameters as the restore rules say. */
TEST_F (ModuleStateTest, CraftedComponentStatesAreHandledSafely)
{
    auto instance = createInstance();
    instance->setup (44100.0, 256);
    instance->start();

    const auto& mix = parameters[3];
    setParameter (*instance, mix.vst3Id, 0.2);
    const auto saved = instance->saveState();
    const auto n = readLittleEndian32 (&saved[4]);
    const std::vector<uint8> blob (saved.begin(), saved.begin() + 9 + n);
    const std::string xml (saved.begin() + 8, saved.begin() + 8 + n);

    using support::privateTree, support::withPrivateLength, support::withPrivateTree, support::xmlBlob;

    std::string nested = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <RaverIrirera>";

    for (int i = 0; i < 100000; ++i)
        nested += "<a>";

    for (int i = 0; i < 100000; ++i)
        nested += "</a>";

    // A valid mix value placed after the deep nesting. The case expects the mix to stay where it
    // was, so a document nested like this must be turned down as a whole, not read for the part
    // that follows. A parser that recursed without a limit would run out of stack before it got
    // here.
    nested += "<PARAM id=\"mix\" value=\"30.0\"/></RaverIrirera>";

    // Lets the cases state the mix in the units the XML uses: 20 stands for the 0.2 that was
    // saved.
    const auto expectedMix = [&] (float plain)
    { return normalisedFromPlain (mix, plain); };

    // Cases start with the bypass on, so both unchanged and on expect 1.0 afterwards. They differ
    // in what they say about the state: unchanged carries no usable private section, on carries
    // one that sets the flag.
    enum class Bypass
    {
        unchanged,
        on,
        off
    };
    struct Case
    {
        std::string what;
        std::vector<uint8> bytes;
        double mixAfter;
        Bypass bypass;
        tresult result;
    };

    // The mix that is set before each load. A case that expects it afterwards says that the load
    // left the mix alone.
    const double away = 0.9;
    // The closing text and the length before it take 23 bytes, and the section's leading field 8,
    // so the longest private length that fits is size - 31. At size - 30 the section cannot fit
    // and is ignored: the mix is still restored and the bypass left alone. At size - 31 it
    // swallows the blob entirely, and with 20 less it leaves 20 bytes of it. Neither remainder is
    // a complete blob, so the mix stays.
    std::vector<Case> cases {
        { "the saved state", saved, expectedMix (20.0f), Bypass::off, kResultTrue },
        { "private length huge", withPrivateLength (saved, 0x7fffffffffffffffLL), expectedMix (20.0f), Bypass::unchanged, kResultTrue },
        { "private length negative", withPrivateLength (saved, -1), expectedMix (20.0f), Bypass::unchanged, kResultTrue },
        { "private length of the whole", withPrivateLength (saved, (int64) saved.size()), expectedMix (20.0f), Bypass::unchanged, kResultTrue },
        { "private length one too many", withPrivateLength (saved, (int64) saved.size() - 30), expectedMix (20.0f), Bypass::unchanged, kResultTrue },
        { "private length into the XML", withPrivateLength (saved, (int64) saved.size() - 31 - 20), away, Bypass::off, kResultTrue },
        { "private length of all but framing", withPrivateLength (saved, (int64) saved.size() - 31), away, Bypass::off, kResultTrue },
        { "text length 2^31 - 1", withPrivateTree (xmlBlob (xml, 0x7fffffff), privateTree (true)), expectedMix (20.0f), Bypass::on, kResultTrue },
        { "a child count hidden behind an int", withPrivateTree (blob, support::treeWithHiddenChildCount()), expectedMix (20.0f), Bypass::off, kResultTrue },
        { "truncated XML", withPrivateTree (xmlBlob (xml.substr (0, xml.size() / 2)), privateTree (true)),
          away, Bypass::on, kResultTrue },
        { "100000 nested elements", xmlBlob (nested), away, Bypass::unchanged, kResultTrue },
        { "a value that is not a number", xmlBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <RaverIrirera><PARAM id=\"mix\" value=\"nan\"/></RaverIrirera>"),
          expectedMix (50.0f), Bypass::unchanged, kResultTrue },
        { "an empty stream", {}, away, Bypass::unchanged, kResultFalse },
    };

    // Every stream of 1 to 30 bytes: prefixes of a real state, and noise.
    std::mt19937 rng (7);

    // Two cases per length, 60 in all. Even one byte is answered with kResultTrue, unlike the
    // empty stream, and neither parameter may move. The generator's seed is fixed, so a failing
    // noise case comes back on the next run.
    for (size_t length = 1; length <= 30; ++length)
    {
        cases.push_back ({ "a prefix of " + std::to_string (length) + " bytes",
                           std::vector<uint8> (saved.begin(), saved.begin() + (long) length), away, Bypass::unchanged, kResultTrue });

        std::vector<uint8> noise (length);

        for (auto& b : noise)
            b = (uint8) rng();

        cases.push_back ({ std::to_string (length) + " bytes of noise", noise, away, Bypass::unchanged, kResultTrue });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The same instance serves all the cases in turn, so both values are set again before each
        // one; otherwise a case would inherit what the previous state left behind.
        setParameter (*instance, mix.vst3Id, away);
        setParameter (*instance, bypassVst3Id, 1.0);

        // An exact-size heap copy, so that a read past its end is caught under AddressSanitizer.
        EXPECT_EQ (instance->loadState (c.bytes), c.result);
        EXPECT_NEAR (instance->normalised (mix.vst3Id), c.mixAfter, 1.0e-6);

        if (c.bypass != Bypass::unchanged)
            EXPECT_EQ (instance->normalised (bypassVst3Id), c.bypass == Bypass::on ? 1.0 : 0.0);
        else
            EXPECT_EQ (instance->normalised (bypassVst3Id), 1.0);

        // Whatever the load did, the processor must still take an ordinary block afterwards.
        std::vector<std::vector<float>> audio (2, std::vector<float> (64, 0.25f));
        EXPECT_EQ (instance->process (audio, 64), kResultOk);
    }
}

//==============================================================================
/*  Audio through the module equals the reference model, with parameter changes delivered as a host
    delivers them: as normalised points in the block's parameter queues.
*/
TEST_F (ModuleTest, ProcessingMatchesTheModelBitForBit)
{
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        auto instance = createInstance();
        const double sampleRate = channels == 2 ? 48000.0 : 44100.0;

        Vst::SpeakerArrangement layout = channels == 2 ? Vst::SpeakerArr::kStereo : Vst::SpeakerArr::kMono;
        // The layout is set before setup and start, since a VST3 host changes bus arrangements
        // only while the plug-in is inactive.
        ASSERT_EQ (instance->processor->setBusArrangements (&layout, 1, &layout, 1), kResultTrue);
        ASSERT_EQ (instance->setup (sampleRate, 4096), kResultOk);
        instance->start();

        // The host moves every parameter, then reactivates the plug-in, so that the engine starts
        // from values that came through the parameters' own conversion.
        std::array<float, 4> raw {};
        ParameterChanges initial;
        const double initialNormalised[] { 0.3, 0.6, 0.85, 0.7 };

        for (size_t i = 0; i < 4; ++i)
        {
            initial.add (parameters[i].vst3Id, 0, initialNormalised[i]);
            raw[i] = plainFromNormalised (parameters[i], initialNormalised[i]);
        }

        // Silence, as this block is there only to deliver the starting values. The stop and start
        // after it make the engine prepare again, to match the freshly prepared model.
        std::vector<std::vector<float>> warmUp ((size_t) channels, std::vector<float> (64));
        instance->process (warmUp, 64, &initial);
        instance->stop();
        instance->start();

        model::Flanger reference;
        reference.prepare (sampleRate, raw);

        std::mt19937 rng (42u + (unsigned) channels);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        bool bypassed = false;

        for (int block = 0; block < 300; ++block)
        {
            ParameterChanges changes;

            // About one block in three moves one parameter, to a multiple of 0.001. The point is
            // at sample 0 because the model takes a single set of values for the whole block.
            if (rng() % 3 == 0)
            {
                const auto index = rng() % 4;
                const auto normalised = (double) (rng() % 1001) / 1000.0;
                changes.add (parameters[index].vst3Id, 0, normalised);
                raw[index] = plainFromNormalised (parameters[index], normalised);
            }

            if (rng() % 25 == 0)
            {
                bypassed = ! bypassed;
                changes.add (bypassVst3Id, 0, bypassed ? 1.0 : 0.0);
            }

            // Half of the blocks have 1 to 64 samples and the rest up to 4096, the maximum given
            // to setup, which must not be exceeded.
            const auto size = (int32) (rng() % 2 == 0 ? rng() % 64 + 1 : rng() % 4096 + 1);
            std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> ((size_t) size));

            for (auto& ch : audio)
                for (auto& s : ch)
                    s = sample (rng);

            // Copied before processing, because both the module and the model work in place on
            // their buffers.
            auto expected = audio;
            std::vector<float*> pointers;

            for (auto& ch : expected)
                pointers.push_back (ch.data());

            // While bypassed the model is not run, so the expected output is the input itself.
            // This also demands that the engine's delay and LFO stand still during bypass: if they
            // moved on, the first block after it would differ. Parameter moves made meanwhile are
            // kept in raw and reach the model then.
            if (! bypassed)
                reference.process (pointers.data(), channels, size, raw);

            ASSERT_EQ (instance->process (audio, size, &changes), kResultOk);

            // Asserted, since one wrong block puts the feedback and the phase off and would make
            // the following blocks fail as well.
            for (int ch = 0; ch < channels; ++ch)
                ASSERT_TRUE (support::sameBits (audio[(size_t) ch], expected[(size_t) ch]))
                    << "block " << block << " of " << size << (bypassed ? ", bypassed" : "");
        }
    }
}

//==============================================================================
/*  A real-time process call must not reach the heap, neither in the plug-in nor in the client
    around it. The counter replaces this program's allocator (tests/support/AllocationCounter.cpp),
    and on Linux the loaded module's heap calls resolve to it as well; it counts on this thread,
    the one that processes. The host's side of every block is made beforehand, so whatever the
    count finds is the module's. The instance is set up as a host sets one up: another arrangement
    at another rate first, played, then the one it plays in.
*/
TEST_F (ModuleTest, ProcessingAllocatesNothing)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a Windows module's heap is its own C runtime's, which the allocation counter does not replace";
#elif ! GLAZEWHEEL_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocations are not counted in a sanitizer build";
#else
    constexpr int32 maxBlock = 512;

    const auto noise = [] (int channels)
    { return support::whiteNoise (channels, maxBlock, (unsigned) channels); };

    // The blocks' parameter changes, made up front (adding a point allocates): none; every
    // parameter moved, the mix twice within the block (so `moves` comes only with blocks longer
    // than its second point); all moved back; bypass on and off.
    ParameterChanges none, moves, movesBack, bypassOn, bypassOff;
    constexpr int32 secondMixPoint = 200;

    for (const auto& p : parameters)
    {
        moves.add (p.vst3Id, 0, 0.9);
        movesBack.add (p.vst3Id, 0, 0.1);
    }

    moves.add (parameters[3].vst3Id, secondMixPoint, 0.3);
    bypassOn.add (bypassVst3Id, 0, 1.0);
    bypassOff.add (bypassVst3Id, 0, 0.0);

    struct Step
    {
        int32 size;
        ParameterChanges* changes;
    };
    // The sizes run from a single sample to the maximum. The bypass goes on at the fifth step and
    // off at the seventh, so the sixth moves parameters while bypassed. The last step moves them
    // back, so that the next round's moves are real changes again.
    const Step steps[] { { 512, &none }, { 1, &none }, { 333, &moves }, { 64, &none }, { 480, &bypassOn }, { 512, &moves }, { 77, &bypassOff }, { 512, &movesBack } };
    constexpr int rounds = 5;
    // 5 rounds of 8 steps make 40 blocks. Being a constant, it can size the arrays below, which
    // then need no heap.
    constexpr auto numBlocks = rounds * std::size (steps);

    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels == 2 ? "stereo" : "mono");
        auto instance = createInstance();
        auto& processor = *instance->processor;

        Vst::SpeakerArrangement layout = channels == 2 ? Vst::SpeakerArr::kStereo : Vst::SpeakerArr::kMono;
        Vst::SpeakerArrangement other = channels == 2 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        // 3 - channels is the other channel count: 1 for stereo, 2 for mono. Both buffers are
        // filled here, ahead of the counted calls.
        PreparedBlock before (noise (3 - channels)), block (noise (channels));

        ASSERT_EQ (processor.setBusArrangements (&other, 1, &other, 1), kResultTrue);
        ASSERT_EQ (instance->setup (96000.0, maxBlock / 2), kResultOk);
        instance->start();
        ASSERT_EQ (before.process (processor, maxBlock / 2), kResultOk);
        // Stopped before the layout changes again, as arrangements may be set only on an inactive
        // plug-in.
        instance->stop();
        ASSERT_EQ (processor.setBusArrangements (&layout, 1, &layout, 1), kResultTrue);

        // Preparing for a new rate and block size allocates in the module (the delay line, JUCE's
        // buffers), and nothing on the host's side: unless the counter sees that, its zero below
        // would mean nothing.
        const auto whilePreparing = allocations::countDuring ([&]
                                                              { instance->setup (48000.0, maxBlock); instance->start(); });
        EXPECT_GT (whilePreparing, 0u) << "the counter does not see the module's heap calls";

        // A playing transport, as hosts describe it with every block.
        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
        context.sampleRate = 48000.0;
        context.tempo = 120.0;
        // The block keeps a pointer, so moving the context's position on after a block is enough
        // for the next one to see it. The context must outlive the calls made with it.
        block.data.processContext = &context;

        // Counts and results are stored and judged after the loop, because a test expectation
        // inside the counted call could allocate on its own account.
        std::array<std::size_t, numBlocks> heapCalls {};
        std::array<tresult, numBlocks> results {};

        for (size_t i = 0; i < numBlocks; ++i)
        {
            const auto& step = steps[i % std::size (steps)];
            block.data.inputParameterChanges = step.changes;
            heapCalls[i] = allocations::countDuring ([&]
                                                     { results[i] = block.process (processor, step.size); });
            context.projectTimeSamples += step.size;
        }

        // A call without audio that only delivers parameter changes, as hosts make between blocks.
        tresult flushed = kResultFalse;
        // moves also holds a point at sample 200, although this call brings no samples at all.
        const auto whileFlushing = allocations::countDuring ([&]
                                                             { flushed = instance->flushParameters (moves); });

        const auto blocksWithHeapCalls = std::count_if (heapCalls.begin(), heapCalls.end(), [] (std::size_t n)
                                                        { return n != 0; });
        EXPECT_EQ (blocksWithHeapCalls, 0) << "of " << numBlocks << " blocks; heap calls (allocations and releases) in all: "
                                           << std::accumulate (heapCalls.begin(), heapCalls.end(), std::size_t {});
        EXPECT_EQ ((size_t) std::count (results.begin(), results.end(), kResultOk), numBlocks);
        EXPECT_EQ (whileFlushing, 0u) << "heap calls while flushing parameters";
        EXPECT_EQ (flushed, kResultOk);

        // The buffer still holds the last block, step 7 of the table: 512 samples with the bypass
        // off again. Sound in it shows that the zero counts do not come from a module that did no
        // work.
        const auto& out = block.outputs.front();
        EXPECT_TRUE (std::any_of (out.begin(), out.end(), [] (float s)
                                  { return s != 0.0f; }))
            << "the module processed nothing";
    }
#endif
}

//==============================================================================
/*  One fixed render, the same input, parameters and blocks on every platform, so that the Linux and
    the Windows module can be compared sample by sample. The LFO's sine comes from each platform's
    own maths library, which may round differently in the last bit; that is all that may differ.
*/
std::vector<float> renderFixedProgramme (IPluginFactory& factory, HostApplication& hostApp)
{
    constexpr int numChannels = 2, numBlocks = 400;
    // The sizes repeat every six blocks and add up to 5486 samples. 400 blocks are 66 full turns
    // and the first four sizes again: 66 * 5486 + 4942 = 367018 samples per channel. Changing any
    // of this makes stored renders unusable.
    constexpr int32 blockSizes[] { 512, 1, 333, 4096, 64, 480 };

    Instance instance (factory, hostApp);
    instance.setup (48000.0, 4096);
    instance.start();

    // A small generator of its own, in 32-bit arithmetic that wraps the same way everywhere. The
    // standard distributions may give different numbers from one library to another, and then the
    // inputs would already differ.
    uint32 noise = 12345;
    const auto nextSample = [&noise]
    {
        noise = noise * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, and dividing by 2^24 gives 0 up to but not
        // including 1. Samples therefore lie from -0.5 to just under 0.5, without rounding that
        // could vary.
        return (float) (noise >> 8) / 16777216.0f - 0.5f;
    };

    std::vector<float> rendered;

    for (int block = 0; block < numBlocks; ++block)
    {
        ParameterChanges changes;

        if (block == 0)
            for (const auto& [index, value] : { std::pair (0, 0.6), std::pair (1, 0.8), std::pair (2, 0.9), std::pair (3, 0.5) })
                changes.add (parameters[(size_t) index].vst3Id, 0, value);

        // The rate drops from 0.6 to 0.2 halfway, so the render also covers a parameter change
        // while sound is in the delay.
        if (block == numBlocks / 2)
            changes.add (parameters[0].vst3Id, 0, 0.2);

        const auto size = blockSizes[block % (int) std::size (blockSizes)];
        std::vector<std::vector<float>> audio (numChannels, std::vector<float> ((size_t) size));

        // Sample by sample, then channel by channel. This order decides which number goes to which
        // channel, so swapping the loops would change the input and no longer fit stored renders.
        for (int i = 0; i < size; ++i)
            for (auto& channel : audio)
                channel[(size_t) i] = nextSample();

        EXPECT_EQ (instance.process (audio, size, &changes), kResultOk);

        for (int i = 0; i < size; ++i)
            for (const auto& channel : audio)
                rendered.push_back (channel[(size_t) i]);
    }

    // Interleaved, 2 * 367018 = 734036 floats.
    return rendered;
}

TEST_F (ModuleTest, FixedRenderMatchesTheOtherPlatform)
{
    const auto rendered = renderFixedProgramme (*factory, hostApp);

    // Written before any comparison, so a run given both options does both.
    if (! referenceToWrite.empty())
    {
        std::ofstream out (referenceToWrite, std::ios::binary);
        // Bare floats in the machine's own byte order, with no header. The reader below expects
        // exactly that, and tells a render of another length by its size.
        out.write (reinterpret_cast<const char*> (rendered.data()), (std::streamsize) (rendered.size() * sizeof (float)));
        ASSERT_TRUE (out.good()) << referenceToWrite;
    }

    // Without a file to compare with, a run that wrote one passes, and a run that was given
    // neither option is marked as skipped.
    if (referenceToCompare.empty())
    {
        if (referenceToWrite.empty())
            GTEST_SKIP() << "no other platform's render to compare with (--compare-reference=FILE)";

        return;
    }

    std::ifstream in (referenceToCompare, std::ios::binary);
    ASSERT_TRUE (in.good()) << "cannot read " << referenceToCompare;
    // Room for one float more than expected, so that a reference that is too long shows up in the
    // byte count instead of being cut to fit. A matching file ends early and sets the stream's
    // fail bit, but gcount still tells what was read.
    std::vector<float> reference (rendered.size() + 1);
    in.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)));
    ASSERT_EQ ((size_t) in.gcount(), rendered.size() * sizeof (float)) << "the two renders differ in length";

    size_t differing = 0;
    double largest = 0.0;

    for (size_t i = 0; i < rendered.size(); ++i)
    {
        const auto difference = std::abs ((double) rendered[i] - (double) reference[i]);
        differing += rendered[i] != reference[i] ? 1u : 0u;
        largest = std::max (largest, difference);
    }

    std::printf ("fixed render: %zu of %zu samples differ from the other platform's, by at most %.3g\n",
                 differing, rendered.size(), largest);
    // The size of the largest difference decides, not how many samples differ; the count is
    // printed for information.
    EXPECT_LT (largest, 1.0e-6);
}

} // namespace

int main (int argc, char** argv)
{
#if ! defined(_WIN32)
    // As hosts do: the plug-in's threads use Xlib too, so it must be thread-safe from the start.
    XInitThreads();
#endif
    // Takes Google Test's own options out of argv, so the loop below sees just what is left.
    testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const auto valueOf = [&] (const char* option)
        { return argument.substr (std::strlen (option)); };

        // rfind from position 0 can match only at the start, so this asks whether the argument
        // begins with the option. The first argument that matches no option becomes the module's
        // path, and later ones of that kind are ignored.
        if (argument.rfind ("--write-reference=", 0) == 0)
            referenceToWrite = valueOf ("--write-reference=");
        else if (argument.rfind ("--compare-reference=", 0) == 0)
            referenceToCompare = valueOf ("--compare-reference=");
        else if (argument.rfind ("--screenshot=", 0) == 0)
            screenshotPath = valueOf ("--screenshot=");
        else if (bundleBinary.empty())
            bundleBinary = argument;
    }

    // The fixture needs the path, so without one no test is started. The exit code 2 tells this
    // apart from the 1 that failed tests give.
    if (bundleBinary.empty())
    {
        std::fprintf (stderr, "usage: %s path/to/module [--write-reference=FILE] [--compare-reference=FILE] [--screenshot=PNG]\n", argv[0]);
        return 2;
    }

    return RUN_ALL_TESTS();
}
