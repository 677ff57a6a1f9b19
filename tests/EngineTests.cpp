// The flanger engine: on its own, bit-exact against the reference model; and through the
// processor, as a host drives it, against the model and against numbers worked out by hand from
// the engine's description.

#if GLAZEWHEEL_COUNT_ALLOCATIONS
 #include "support/AllocationCounter.h"
#endif
#include "support/FlangerModel.h"
#include "support/PluginHarness.h"

#include "plugin/FlangerEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <malloc.h>
#include <new>
#include <random>
#include <vector>

using namespace harness;

namespace
{

/** The engine alone, given its parameter values directly as targets. */
struct EngineUnderTest
{
    FlangerEngine engine;
    FlangerEngine::Values targets {};

    void set (int index, float value) { targets[(size_t) index] = value; }
    std::array<float, 4> values() const { return targets; }
    void prepare (double sampleRate) { engine.prepare (sampleRate, targets); }
    void reset() { engine.reset(); }
    void process (juce::AudioBuffer<float>& b) { engine.process (b.getArrayOfWritePointers(), b.getNumChannels(), b.getNumSamples(), targets); }
};

/** The plug-in as a host drives it: its parameters set in their own units, and the model given
    the values they then hold. */
struct PluginUnderTest
{
    std::unique_ptr<juce::AudioProcessor> plugin = createPlugin();
    juce::MidiBuffer midi;

    void set (int index, float value) { setPlain (*plugin, index, value); }
    std::array<float, 4> values() const { return plainValues (*plugin); }
    void prepare (double sampleRate) { plugin->prepareToPlay (sampleRate, 4096); }
    void reset() { plugin->reset(); }
    void process (juce::AudioBuffer<float>& b) { plugin->processBlock (b, midi); }
};

struct EngineTest : testing::Test
{
    std::unique_ptr<juce::AudioProcessor> plugin = createPlugin();
    juce::MidiBuffer midi;

    void process (juce::AudioBuffer<float>& b) { plugin->processBlock (b, midi); }

    /** Runs a buffer through the plug-in in one block and returns the result. */
    juce::AudioBuffer<float> run (juce::AudioBuffer<float> b)
    {
        process (b);
        return b;
    }
};

//==============================================================================
/*  A random session: most sessions move a parameter in about every third block; the calm ones
    rarely, so that the parameters come to rest (at the ends of their ranges too). */
struct Session
{
    double sampleRate;
    int channels;
    unsigned seed;
    double changesPerBlock = 0.3;
};

const Session sessions[] {
    { 44100.0, 2, 11 },
    { 48000.0, 2, 12 },
    { 48000.0, 1, 13 },
    { 88200.0, 2, 14 },
    { 96000.0, 1, 15 },
    { 192000.0, 2, 16 },
    { 22050.0, 2, 17 },
    { 8000.0, 1, 18 },
    { 2000.0, 2, 19 },
    { 100.0, 2, 20 },
    { 0.0, 2, 21 },
    { 48000.0, 2, 22, 0.02 },
    { 44100.0, 1, 23, 0.02 },
    { 8000.0, 2, 24, 0.02 },
};

/** A session's random choices, the same for the same seed. */
struct Dice
{
    std::mt19937 rng;

    bool chance (double p) { return std::bernoulli_distribution (p) (rng); }

    /** Anywhere in a parameter's range, or now and then right at one of its ends (a depth of 0
        leaves the LFO nothing to do; a mix of 0 gives the dry input). */
    float anyValue (int index)
    {
        const auto& range = parameters[(size_t) index];

        if (chance (0.2))
            return chance (0.5) ? range.minimum : range.maximum;

        return std::uniform_real_distribution<float> (range.minimum, range.maximum) (rng);
    }

    /** A new target for the engine alone, whose present target is given: mostly anyValue, but
        one in ten is not a finite number, which must leave the smoother alone, and one in ten is
        the present target moved by one to three units in the last place, either side of the
        tolerance within which a target counts as unchanged. */
    float anyTarget (int index, float present)
    {
        constexpr auto inf = std::numeric_limits<float>::infinity();
        constexpr float nonFinite[] { std::numeric_limits<float>::quiet_NaN(), inf, -inf };

        if (chance (0.1))
            return nonFinite[rng() % 3];

        if (chance (0.1) && std::isfinite (present))
        {
            const auto towards = chance (0.5) ? inf : -inf;

            for (auto steps = 1 + rng() % 3; steps > 0; --steps)
                present = std::nextafter (present, towards);

            return present;
        }

        return anyValue (index);
    }
};

/** Runs a session through a flanger under test and the model side by side, with the same values,
    resets and blocks (of 0 to 4096 samples, now and then of no channels), and checks that every
    block comes out the same, bit for bit. newValue (dice, index) draws each change of a value. */
template <typename Flanger, typename NewValue>
void expectTheModelsOutput (Flanger& flanger, const Session& session, NewValue&& newValue)
{
    Dice dice { std::mt19937 (session.seed) };

    for (int i = 0; i < 4; ++i)
        flanger.set (i, dice.anyValue (i));

    flanger.prepare (session.sampleRate);
    model::Flanger reference;
    reference.prepare (session.sampleRate, flanger.values());

    int processed = 0;

    while (processed < 60000)
    {
        if (dice.chance (session.changesPerBlock))
        {
            const auto index = (int) (dice.rng() % 4);
            flanger.set (index, newValue (dice, index));
        }

        if (dice.chance (0.02))
        {
            flanger.reset();
            reference.reset();
        }

        const auto size = dice.chance (0.05) ? 0 : (dice.chance (0.5) ? (int) (dice.rng() % 64) + 1 : (int) (dice.rng() % 4096) + 1);
        const auto channels = dice.chance (0.03) ? 0 : session.channels;

        auto block = noise (channels, size, (unsigned) dice.rng());
        auto expected = block;
        flanger.process (block);
        reference.process (expected.getArrayOfWritePointers(), channels, size, flanger.values());

        ASSERT_TRUE (sameBits (block, expected)) << "after " << processed << " samples, block of " << size;
        processed += size;
    }
}

//==============================================================================
/*  The engine on its own: every kind of session, with targets that the parameters never hold
    among the changes (Dice::anyTarget). */
TEST (EngineAlone, MatchesTheModelOnRandomSessions)
{
    for (const auto& session : sessions)
    {
        SCOPED_TRACE (testing::Message() << session.sampleRate << " Hz, " << session.channels << " channel(s)");

        EngineUnderTest flanger;
        expectTheModelsOutput (flanger, session, [&flanger] (Dice& dice, int index)
                               { return dice.anyTarget (index, flanger.targets[(size_t) index]); });

        if (testing::Test::HasFatalFailure())
            return;
    }
}

/*  A NaN or infinite input sample never enters the delay line, on either path the engine feeds it
    by: four samples at a time (48 kHz, where every read is of a sample older than the group), one
    at a time (at 8 kHz and a depth of 0 every delay is the shortest, under three samples; and the
    samples of a chunk that its groups of four leave over). Only the bad samples themselves come
    out non-finite; everything else is as the model computes it, and the line is clean for the
    block after. */
TEST (EngineAlone, NonFiniteInputDoesNotPoisonTheDelayLine)
{
    struct Case
    {
        const char* what;
        double sampleRate;
        float depth;
        int blockSize, nanAt, infinityAt;
    };

    const Case cases[] {
        { "48 kHz, in groups of four", 48000.0, 60.0f, 4096, 100, 200 },
        { "8 kHz at a depth of 0, one at a time", 8000.0, 0.0f, 4096, 100, 200 },
        { "48 kHz, in the three samples left over after 4096", 48000.0, 60.0f, 4099, 4096, 4098 },
        { "48 kHz, in the remainder of a chunk of 67", 48000.0, 60.0f, 67, 64, 66 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineUnderTest flanger;
        flanger.targets = { 1.0f, c.depth, 90.0f, 70.0f };
        flanger.prepare (c.sampleRate);
        model::Flanger reference;
        reference.prepare (c.sampleRate, flanger.values());

        auto block = noise (2, c.blockSize, 9);
        block.setSample (0, c.nanAt, std::numeric_limits<float>::quiet_NaN());
        block.setSample (1, c.infinityAt, std::numeric_limits<float>::infinity());
        auto expected = block;

        flanger.process (block);
        reference.process (expected.getArrayOfWritePointers(), 2, c.blockSize, flanger.values());

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < c.blockSize; ++k)
            {
                const auto bad = (ch == 0 && k == c.nanAt) || (ch == 1 && k == c.infinityAt);
                ASSERT_EQ (std::isfinite (block.getSample (ch, k)), ! bad) << ch << ", " << k;

                if (! bad)
                {
                    ASSERT_EQ (block.getSample (ch, k), expected.getSample (ch, k)) << ch << ", " << k;
                }
            }

        auto later = noise (2, (int) c.sampleRate, 10);
        flanger.process (later);
        EXPECT_TRUE (std::isfinite (later.getMagnitude (0, later.getNumSamples()))) << "the delay line holds a non-finite sample";
    }
}

//==============================================================================
/*  Through the processor, as a host drives it. What it adds to the engine (the parameters' raw
    values as targets, the bus layouts, the host's channels, reset) is the same at every rate, so a
    few of the sessions above check it: stereo and mono, a rate of 0, and a calm one. */
TEST_F (EngineTest, MatchesTheModelOnRandomSessions)
{
    const Session throughTheHost[] {
        { 44100.0, 2, 11 },
        { 48000.0, 1, 13 },
        { 0.0, 2, 21 },
        { 48000.0, 2, 22, 0.02 },
    };

    for (const auto& session : throughTheHost)
    {
        SCOPED_TRACE (testing::Message() << session.sampleRate << " Hz, " << session.channels << " channel(s)");

        PluginUnderTest flanger;
        ASSERT_TRUE (useChannels (*flanger.plugin, session.channels));
        expectTheModelsOutput (flanger, session, [] (Dice& dice, int index)
                               { return dice.anyValue (index); });

        if (HasFatalFailure())
            return;
    }
}

TEST_F (EngineTest, UnpreparedBlockChangesNothing)
{
    const auto input = noise (2, 256, 1);
    auto output = input;
    process (output);
    EXPECT_TRUE (sameBits (input, output));
}

TEST_F (EngineTest, QuarterCycleShiftAndDepthSetTheDelays)
{
    // rate at its minimum keeps the LFO near phase 0, where channel 0 sits mid-sweep (4.34375 ms)
    // and channel 1 at the longest delay (8.3375 ms) with depth 75. A rising ramp as input makes
    // the wet output lag the input by exactly the delay.
    setAll (*plugin, { 0.05f, 75.0f, 0.0f, 100.0f });
    plugin->prepareToPlay (48000.0, 1024);

    juce::AudioBuffer<float> ramp (2, 1024);

    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 1024; ++k)
            ramp.setSample (ch, k, (float) k);

    const auto out = run (ramp);

    for (int k = 600; k < 1024; k += 53)
    {
        const auto phase = k * 0.05 / 48000.0;
        const auto delayFor = [phase] (int ch)
        {
            const auto lfo = 0.5 + 0.5 * std::sin ((ch * 0.25 + phase) * 2.0 * juce::MathConstants<double>::pi);
            return (lfo * 7.9875 + 0.35) * 48.0;
        };

        EXPECT_NEAR ((float) k - out.getSample (0, k), delayFor (0), 2.0e-3) << k;
        EXPECT_NEAR ((float) k - out.getSample (1, k), delayFor (1), 2.0e-3) << k;
    }
}

TEST_F (EngineTest, ZeroDepthGivesAConstantDelayAndNegativeFeedbackInverts)
{
    // depth 0: 0.35 ms = 16.8 samples at 48 kHz, so an impulse comes out as 0.2 at sample 16 and
    // 0.8 at 17 (to the rounding of a read position near the end of the delay line). With feedback -90 each echo is the previous one, inverted, scaled by 0.9 and
    // smeared once more by the [0.2, 0.8] interpolation.
    setPlain (*plugin, 1, 0.0f);
    setPlain (*plugin, 2, -90.0f);
    setPlain (*plugin, 3, 100.0f);
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> impulse (2, 64);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto out = run (impulse);

    struct Tap
    {
        int index;
        float value;
    };
    const Tap taps[] { { 15, 0.0f }, { 16, 0.2f }, { 17, 0.8f }, { 18, 0.0f }, { 31, 0.0f }, { 32, -0.036f }, { 33, -0.288f }, { 34, -0.576f }, { 35, 0.0f } };

    for (int ch = 0; ch < 2; ++ch)
        for (const auto& tap : taps)
            EXPECT_NEAR (out.getSample (ch, tap.index), tap.value, 1.0e-4f) << "channel " << ch << ", sample " << tap.index;
}

TEST_F (EngineTest, MixRampLandsExactlyOnDry)
{
    setPlain (*plugin, 3, 50.0f);
    plugin->prepareToPlay (48000.0, 4096);
    run (noise (2, 2000, 3));

    setPlain (*plugin, 3, 0.0f);
    const auto input = noise (2, 3000, 4);
    const auto out = run (input);

    int wetSamples = 0;

    for (int k = 0; k < 1199; ++k)
        wetSamples += out.getSample (0, k) != input.getSample (0, k) ? 1 : 0;

    EXPECT_GT (wetSamples, 1150) << "the ramp lasts 1200 samples";

    for (int ch = 0; ch < 2; ++ch)
        for (int k = 1199; k < 3000; ++k)
            ASSERT_EQ (out.getSample (ch, k), input.getSample (ch, k)) << "sample " << k;
}

TEST_F (EngineTest, MonoIsChannelZeroOfStereo)
{
    auto mono = createPlugin();
    ASSERT_TRUE (useChannels (*mono, 1));

    for (auto* p : { plugin.get(), mono.get() })
        p->prepareToPlay (44100.0, 4096);

    const auto input = noise (2, 4096, 5);
    juce::AudioBuffer<float> monoBuffer (1, 4096);
    monoBuffer.copyFrom (0, 0, input, 0, 0, 4096);

    const auto stereoOut = run (input);
    mono->processBlock (monoBuffer, midi);

    EXPECT_TRUE (support::sameBits (stereoOut.getReadPointer (0), monoBuffer.getReadPointer (0), 4096));
}

TEST_F (EngineTest, ResetSilencesTheDelayLine)
{
    setPlain (*plugin, 2, 90.0f);
    setPlain (*plugin, 3, 100.0f);
    plugin->prepareToPlay (48000.0, 4096);
    run (noise (2, 4096, 6));

    plugin->reset();

    juce::AudioBuffer<float> silence (2, 2048);
    silence.clear();
    const auto out = run (silence);
    EXPECT_EQ (out.getMagnitude (0, 2048), 0.0f);
}

TEST_F (EngineTest, OutputStaysNormalAfterAFeedbackTail)
{
    for (float feedback : { 90.0f, -90.0f })
    {
        plugin = createPlugin();
        setPlain (*plugin, 0, 5.0f);
        setPlain (*plugin, 2, feedback);
        plugin->prepareToPlay (44100.0, 4096);
        run (noise (2, 4096, 7));

        // A long silence lets the tail decay through the subnormal range.
        for (int block = 0; block < 400; ++block)
        {
            juce::AudioBuffer<float> silence (2, 4096);
            silence.clear();
            process (silence);

            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < 4096; ++k)
                {
                    const auto v = silence.getSample (ch, k);
                    ASSERT_TRUE (std::isfinite (v) && (v == 0.0f || std::abs (v) >= std::numeric_limits<float>::min()))
                        << "feedback " << feedback << ", block " << block << ": " << v;
                }
        }
    }
}

TEST_F (EngineTest, ProcessingAllocatesNothing)
{
#if ! GLAZEWHEEL_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocations are not counted in a sanitizer build";
#else
    plugin->prepareToPlay (48000.0, 4096);
    auto block = noise (2, 4096, 8);

    std::size_t whileProcessing = 0;

    for (int i = 0; i < 20; ++i)
    {
        setPlain (*plugin, i % 4, (float) i);
        whileProcessing += allocations::countDuring ([&]
                                                     { process (block); plugin->reset(); });
    }

    EXPECT_EQ (whileProcessing, 0u);

    // Preparing again at the same rate keeps the delay line's storage.
    EXPECT_EQ (allocations::countDuring ([&]
                                         { plugin->prepareToPlay (48000.0, 4096); }),
               0u);
#endif
}

#if GLAZEWHEEL_COUNT_ALLOCATIONS
/** Keeps the optimiser from removing an allocation whose result is never used. */
template <typename T>
T* escape (T* p)
{
    asm volatile(""
                 :
                 : "r"(p)
                 : "memory");
    return p;
}
#endif

/*  The zero above means something only if the counter sees every way to the heap: each path here
    is one allocation and its release, so it must count two calls (the realloc path three). */
TEST (AllocationCounter, SeesEveryHeapPath)
{
#if ! GLAZEWHEEL_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocations are not counted in a sanitizer build";
#else
    struct alignas (64) Wide
    {
        char bytes[64];
    };
    struct Path
    {
        const char* what;
        void (*run)();
        std::size_t calls;
    };

    const Path paths[] {
        { "new, delete", []
          { delete escape (new int (1)); },
          2 },
        { "new[], delete[]", []
          { delete[] escape (new int[8]); },
          2 },
        { "nothrow new", []
          { delete escape (new (std::nothrow) int (1)); },
          2 },
        { "aligned new, delete", []
          { delete escape (new Wide); },
          2 },
        { "aligned new[], delete[]", []
          { delete[] escape (new Wide[3]); },
          2 },
        { "aligned nothrow new", []
          { delete escape (new (std::nothrow) Wide); },
          2 },
        { "operator new, operator delete", []
          { ::operator delete (escape (::operator new (24))); },
          2 },
        { "aligned operator new, delete", []
          { ::operator delete (escape (::operator new (24, std::align_val_t (128))), std::align_val_t (128)); },
          2 },
        { "std::vector", []
          { std::vector<float> v (100); escape (v.data()); },
          2 },
        { "malloc, free", []
          { std::free (escape (std::malloc (24))); },
          2 },
        { "calloc, free", []
          { std::free (escape (std::calloc (4, 8))); },
          2 },
        { "malloc, realloc, free", []
          { std::free (escape (std::realloc (escape (std::malloc (8)), 4096))); },
          3 },
        { "aligned_alloc, free", []
          { std::free (escape (std::aligned_alloc (64, 128))); },
          2 },
        { "posix_memalign, free", []
          { void* p = nullptr; if (posix_memalign (&p, 64, 128) == 0) std::free (escape (p)); },
          2 },
        { "memalign, free", []
          { std::free (escape (memalign (64, 128))); },
          2 },
        { "valloc, free", []
          { std::free (escape (valloc (128))); },
          2 },
    };

    for (const auto& path : paths)
        EXPECT_EQ (allocations::countDuring (path.run), path.calls) << path.what;

    EXPECT_EQ (allocations::countDuring ([]
                                         { std::free (nullptr); delete static_cast<int*> (nullptr); }),
               0u)
        << "releasing nothing is no heap call";
#endif
}

} // namespace
