// The flanger engine, in-process: bit-exact against the reference model, and against numbers
// worked out by hand from the engine's description.

#if GLAZEWHEEL_COUNT_ALLOCATIONS
 #include "support/AllocationCounter.h"
#endif
#include "support/FlangerModel.h"
#include "support/PluginHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>
#include <new>
#include <random>
#include <vector>

using namespace harness;

namespace
{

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
TEST (FlangerModel, DerivedSizesMatchTheDocumentedTable)
{
    struct Row
    {
        double sampleRate;
        int length;
        int ramp;
    };

    const Row rows[] {
        { 44100.0, 532, 1102 },
        { 48000.0, 578, 1200 },
        { 88200.0, 1061, 2205 },
        { 96000.0, 1154, 2400 },
        { 192000.0, 2306, 4800 },
        { 100.0, 4, 2 },
        { 0.0, 4, 0 },
        { 39.0, 4, 0 },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (model::delayLineLength (row.sampleRate), row.length) << row.sampleRate;
        EXPECT_EQ (model::rampLength (row.sampleRate), row.ramp) << row.sampleRate;
    }
}

TEST_F (EngineTest, UnpreparedBlockChangesNothing)
{
    const auto input = noise (2, 256, 1);
    auto output = input;
    process (output);
    EXPECT_TRUE (sameBits (input, output));
}

TEST_F (EngineTest, MatchesTheModelOnRandomSessions)
{
    // Most sessions move a parameter in about every third block; the calm ones rarely, so that
    // the parameters come to rest (at the ends of their ranges too).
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

    for (const auto& session : sessions)
    {
        SCOPED_TRACE (testing::Message() << session.sampleRate << " Hz, " << session.channels << " channel(s)");

        plugin = createPlugin();
        ASSERT_TRUE (useChannels (*plugin, session.channels));

        std::mt19937 rng (session.seed);
        auto chance = [&rng] (double p)
        { return std::bernoulli_distribution (p) (rng); };

        // Anywhere in the range, or now and then right at one of its ends (a depth of 0 leaves
        // the LFO nothing to do; a mix of 0 gives the dry input).
        auto anyValue = [&] (int index)
        {
            const auto& range = parameters[(size_t) index];

            if (chance (0.2))
                return chance (0.5) ? range.minimum : range.maximum;

            return std::uniform_real_distribution<float> (range.minimum, range.maximum) (rng);
        };

        for (int i = 0; i < 4; ++i)
            setPlain (*plugin, i, anyValue (i));

        plugin->prepareToPlay (session.sampleRate, 4096);
        model::Flanger reference;
        reference.prepare (session.sampleRate, plainValues (*plugin));

        int processed = 0;

        while (processed < 60000)
        {
            if (chance (session.changesPerBlock))
            {
                const auto index = (int) (rng() % 4);
                setPlain (*plugin, index, anyValue (index));
            }

            if (chance (0.02))
            {
                plugin->reset();
                reference.reset();
            }

            const auto size = chance (0.05) ? 0 : (chance (0.5) ? (int) (rng() % 64) + 1 : (int) (rng() % 4096) + 1);
            const auto channels = chance (0.03) ? 0 : session.channels;

            auto block = noise (channels, size, (unsigned) rng());
            auto expected = block;
            process (block);
            reference.process (expected.getArrayOfWritePointers(), channels, size, plainValues (*plugin));

            ASSERT_TRUE (sameBits (block, expected)) << "after " << processed << " samples, block of " << size;
            processed += size;
        }
    }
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

TEST_F (EngineTest, NonFiniteInputDoesNotPoisonTheDelayLine)
{
    // Every parameter is moved off its default: JUCE 8 keeps the default's unsnapped conversion as
    // the engine's starting value, which a model fed with the parameters' own values would miss.
    setAll (*plugin, { 1.0f, 60.0f, 90.0f, 70.0f });
    plugin->prepareToPlay (48000.0, 4096);
    model::Flanger reference;
    reference.prepare (48000.0, plainValues (*plugin));

    auto block = noise (2, 4096, 9);
    block.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    block.setSample (1, 200, std::numeric_limits<float>::infinity());
    auto expected = block;

    process (block);
    reference.process (expected.getArrayOfWritePointers(), 2, 4096, plainValues (*plugin));

    // Only the bad samples themselves come out non-finite; everything else is as computed.
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < 4096; ++k)
        {
            const auto bad = (ch == 0 && k == 100) || (ch == 1 && k == 200);
            ASSERT_EQ (std::isfinite (block.getSample (ch, k)), ! bad) << ch << ", " << k;

            if (! bad)
            {
                ASSERT_EQ (block.getSample (ch, k), expected.getSample (ch, k)) << ch << ", " << k;
            }
        }

    auto later = noise (2, 48000, 10);
    process (later);
    EXPECT_TRUE (std::isfinite (later.getMagnitude (0, 48000)));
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
