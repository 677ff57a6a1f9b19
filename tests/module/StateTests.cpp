// The component state through the module: its layout, round trips, and crafted states.

#include "ModuleTest.h"

#include "support/StateBytes.h"

#include <array>
#include <random>

using namespace moduletests;

namespace
{

/*  Component state: the processor's blob, then JUCE's private section with the bypass flag. */
using support::readLittleEndian32;
using support::readLittleEndian64;

// Gives the tests one way to write a parameter and one way to read them all back. They use these
// to move values away from the saved ones before a load and to check them afterwards.
struct ModuleStateTest : ModuleTest
{
    // Plays the host's part on both sides of the plug-in: the controller gets the value directly,
    // the processor gets it as a change at sample 0 of a block. The silent block has to run, since
    // in VST3 the processor hears of queued changes through process; without it a state saved next
    // could miss the new value.
    void setParameter (Instance& instance, Vst::ParamID id, double normalised)
    {
        instance.controller->setParamNormalized (id, normalised);
        ParameterChanges changes;
        changes.add (id, 0, normalised);
        std::vector<std::vector<float>> silence (2, std::vector<float> (32));
        instance.process (silence, 32, &changes);
    }

    // Returns normalised values in table order with the bypass switch last, so with four
    // parameters bypass is at index 4.
    std::vector<double> valuesOf (Instance& instance)
    {
        std::vector<double> values;

        for (const auto& p : parameters)
            values.push_back (instance.normalised (p.vst3Id));

        values.push_back (instance.normalised (bypassVst3Id));
        return values;
    }
};

// With n bytes of XML the state holds the magic word at 0, n at 4, the XML at 8, a zero byte at 8
// + n, eight zero bytes at 9 + n, the private tree at 17 + n, its length at 46 + n and the closing
// tag at 54 + n. The other tests cut and patch states by these offsets, so a change of layout
// affects them too.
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

        // The parts around the XML add up to 4 + 4 + 1 + 8 + 29 + 8 + 15 = 69 bytes, so a state
        // must be longer than that to hold any XML.
        ASSERT_GT (bytes.size(), 69u);
        const auto n = readLittleEndian32 (&bytes[4]);
        EXPECT_EQ (readLittleEndian32 (&bytes[0]), 0x21324356u);
        EXPECT_EQ (bytes.size(), n + 69);
        EXPECT_EQ (bytes[8 + n], 0);
        EXPECT_EQ (readLittleEndian64 (&bytes[9 + n]), 0);

        const auto tree = support::privateTree (bypassed);
        EXPECT_TRUE (std::equal (tree.begin(), tree.end(), bytes.begin() + (long) (17 + n)));
        // The tree's length stands after the tree, so a reader finds the tree by walking back from
        // the end of the state.
        EXPECT_EQ (readLittleEndian64 (&bytes[46 + n]), 29);
        EXPECT_EQ (std::string (bytes.end() - 15, bytes.end()), "JUCEPrivateData");
        // The length and the tag fill the last 23 bytes, so 25 from the end is the tree's
        // next-to-last byte, which carries the flag: 2 for on, 3 for off.
        EXPECT_EQ (bytes[bytes.size() - 25], bypassed ? 2 : 3);

        const std::string xml (bytes.begin() + 8, bytes.begin() + 8 + n);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ (xml.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <RaverIrirera>", 0), 0u) << xml;
    }
}

TEST_F (ModuleStateTest, StateRoundTripRestoresParametersAndBypass)
{
    auto instance = createInstance();
    instance->setup (44100.0, 256);
    instance->start();

    // Each of these differs from the 1.0 written over it before the load, so a load that restored
    // nothing would show.
    const double saved[] { 0.5, 0.25, 0.0, 0.75 };

    for (size_t i = 0; i < 4; ++i)
        setParameter (*instance, parameters[i].vst3Id, saved[i]);

    setParameter (*instance, bypassVst3Id, 1.0);
    const auto state = instance->saveState();

    for (const auto& p : parameters)
        setParameter (*instance, p.vst3Id, 1.0);

    setParameter (*instance, bypassVst3Id, 0.0);

    EXPECT_EQ (instance->loadState (state), kResultTrue);
    const auto after = valuesOf (*instance);

    // The processor holds each value snapped to its grid (rate 0.5 is 1.29 Hz).
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (after[i], normalisedFromPlain (parameters[i], plainFromNormalised (parameters[i], saved[i])), 1.0e-6)
            << "parameter " << i;

    // Bypass is a switch with no grid to snap to, so it is compared exactly.
    EXPECT_EQ (after[4], 1.0);

    // The controller follows the component's state when the host hands it over.
    MemoryStream stream (state);
    // Only the returned code is checked here, against the one recorded in knownClientBehaviour.
    EXPECT_EQ (instance->controller->setComponentState (&stream), knownClientBehaviour.controllerSetComponentState);
}

// The parameters live in the processor's blob and bypass in the private section, so a state that
// lacks the flag must restore the mix and leave bypass as it was.
TEST_F (ModuleStateTest, StateWithoutOrWithEmptyPrivateSection)
{
    auto instance = createInstance();
    instance->setup (44100.0, 256);
    instance->start();

    setParameter (*instance, parameters[3].vst3Id, 0.2);
    const auto full = instance->saveState();
    const auto n = readLittleEndian32 (&full[4]);
    // Keeps 8 header bytes, n bytes of XML and the closing zero byte, and so cuts the state just
    // where the private section starts.
    const std::vector<uint8> blob (full.begin(), full.begin() + 9 + n);
    const auto emptyPrivate = support::withPrivateTree (blob, {});

    for (const auto* bytes : std::array<const std::vector<uint8>*, 2> { &blob, &emptyPrivate })
    {
        // Both values are moved before each load: mix must return from 0.9 to 0.2, while bypass
        // must keep the 1.0 set here.
        setParameter (*instance, parameters[3].vst3Id, 0.9);
        setParameter (*instance, bypassVst3Id, 1.0);

        EXPECT_EQ (instance->loadState (*bytes), kResultTrue);
        EXPECT_NEAR (instance->normalised (parameters[3].vst3Id), 0.2, 1.0e-6) << "mix restored";
        EXPECT_EQ (instance->normalised (bypassVst3Id), 1.0) << "bypass unchanged";
    }

    EXPECT_EQ (instance->loadState ({}), kResultFalse);

    auto foreign = full;
    // The first byte belongs to the magic word and is normally 0x56, so 'X' (0x58) breaks the word
    // while all lengths stay correct.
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
    // Bypass has not been touched on this instance yet, so the saved private section carries the
    // off flag that the table below expects.
    const auto saved = instance->saveState();
    const auto n = readLittleEndian32 (&saved[4]);
    const std::vector<uint8> blob (saved.begin(), saved.begin() + 9 + n);
    const std::string xml (saved.begin() + 8, saved.begin() + 8 + n);

    using support::privateTree, support::withPrivateLength, support::withPrivateTree, support::xmlBlob;

    // Builds balanced XML, 100000 levels deep, with a mix of 30 after the nesting. The table
    // expects mix to stay at 0.9, so that late value must not be applied.
    std::string nested = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <RaverIrirera>";

    for (int i = 0; i < 100000; ++i)
        nested += "<a>";

    for (int i = 0; i < 100000; ++i)
        nested += "</a>";

    nested += "<PARAM id=\"mix\" value=\"30.0\"/></RaverIrirera>";

    // Converts a plain percentage to the normalised scale: 20 becomes 0.2, as mix runs from 0 to
    // 100 without skew.
    const auto expectedMix = [&] (float plain)
    { return normalisedFromPlain (mix, plain); };

    // Each case starts with bypass on, so unchanged and on both read back as 1.0 and off reads
    // back as 0.0.
    enum class Bypass
    {
        unchanged,
        on,
        off
    };
    // One state to load and what must hold afterwards. The mix is normalised, and the result is
    // what loadState returns, which is kResultTrue even where the XML is unusable.
    struct Case
    {
        std::string what;
        std::vector<uint8> bytes;
        double mixAfter;
        Bypass bypass;
        tresult result;
    };

    const double away = 0.9;
    // A private length L leaves size - 31 - L bytes for the blob, 31 being the eight zero bytes,
    // the length field and the tag. The real L of 29 leaves 9 + n. An L of size - 30 would leave
    // -1, so bypass must stay unchanged; size - 31 leaves 0 and size - 51 leaves 20, too few to
    // reach a parameter, so mix stays at 0.9. The value that is not a number gives the default mix
    // of 50.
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

    for (size_t length = 1; length <= 30; ++length)
    {
        // Even 30 bytes hold only 22 of the XML, which ends inside the XML declaration, so no
        // prefix reaches a parameter.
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
        // All cases share one instance, so each starts again from the same mix and bypass,
        // whatever the case before it left behind.
        setParameter (*instance, mix.vst3Id, away);
        setParameter (*instance, bypassVst3Id, 1.0);

        // An exact-size heap copy, so that a read past its end is caught under AddressSanitizer.
        EXPECT_EQ (instance->loadState (c.bytes), c.result);
        EXPECT_NEAR (instance->normalised (mix.vst3Id), c.mixAfter, 1.0e-6);

        if (c.bypass != Bypass::unchanged)
            EXPECT_EQ (instance->normalised (bypassVst3Id), c.bypass == Bypass::on ? 1.0 : 0.0);
        else
            EXPECT_EQ (instance->normalised (bypassVst3Id), 1.0);

        // Running a block after each load checks that the processor still works with what the
        // state left in it.
        std::vector<std::vector<float>> audio (2, std::vector<float> (64, 0.25f));
        EXPECT_EQ (instance->process (audio, 64), kResultOk);
    }
}

} // namespace
