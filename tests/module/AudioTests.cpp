// Audio through the module: equal to the reference model bit for bit, without heap calls on the
// real-time path, and one fixed render for comparing the platforms.

#include "ModuleTest.h"

#include "support/FlangerModel.h"
#include "support/SameBits.h"
#include "support/WhiteNoise.h"

#if GLAZEWHEEL_COUNT_ALLOCATIONS
 #include "support/AllocationCounter.h"
#endif

#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <random>

using namespace moduletests;

namespace
{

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

            const auto size = (int32) (rng() % 2 == 0 ? rng() % 64 + 1 : rng() % 4096 + 1);
            std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> ((size_t) size));

            for (auto& ch : audio)
                for (auto& s : ch)
                    s = sample (rng);

            auto expected = audio;
            std::vector<float*> pointers;

            for (auto& ch : expected)
                pointers.push_back (ch.data());

            if (! bypassed)
                reference.process (pointers.data(), channels, size, raw);

            ASSERT_EQ (instance->process (audio, size, &changes), kResultOk);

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
    const Step steps[] { { 512, &none }, { 1, &none }, { 333, &moves }, { 64, &none }, { 480, &bypassOn }, { 512, &moves }, { 77, &bypassOff }, { 512, &movesBack } };
    constexpr int rounds = 5;
    constexpr auto numBlocks = rounds * std::size (steps);

    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels == 2 ? "stereo" : "mono");
        auto instance = createInstance();
        auto& processor = *instance->processor;

        Vst::SpeakerArrangement layout = channels == 2 ? Vst::SpeakerArr::kStereo : Vst::SpeakerArr::kMono;
        Vst::SpeakerArrangement other = channels == 2 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        PreparedBlock before (noise (3 - channels)), block (noise (channels));

        ASSERT_EQ (processor.setBusArrangements (&other, 1, &other, 1), kResultTrue);
        ASSERT_EQ (instance->setup (96000.0, maxBlock / 2), kResultOk);
        instance->start();
        ASSERT_EQ (before.process (processor, maxBlock / 2), kResultOk);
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
        block.data.processContext = &context;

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
        const auto whileFlushing = allocations::countDuring ([&]
                                                             { flushed = instance->flushParameters (moves); });

        const auto blocksWithHeapCalls = std::count_if (heapCalls.begin(), heapCalls.end(), [] (std::size_t n)
                                                        { return n != 0; });
        EXPECT_EQ (blocksWithHeapCalls, 0) << "of " << numBlocks << " blocks; heap calls (allocations and releases) in all: "
                                           << std::accumulate (heapCalls.begin(), heapCalls.end(), std::size_t {});
        EXPECT_EQ ((size_t) std::count (results.begin(), results.end(), kResultOk), numBlocks);
        EXPECT_EQ (whileFlushing, 0u) << "heap calls while flushing parameters";
        EXPECT_EQ (flushed, kResultOk);

        const auto& out = block.outputs.front();
        EXPECT_TRUE (std::any_of (out.begin(), out.end(), [] (float s)
                                  { return s != 0.0f; }))
            << "the module processed nothing";
    }
#endif
}

TEST_F (ModuleTest, FixedRenderMatchesTheOtherPlatform)
{
    if (referenceToCompare.empty())
        GTEST_SKIP() << "no other platform's render to compare with (--compare-reference=FILE)";

    const auto rendered = renderFixedProgramme (*factory, hostApp);
    ASSERT_FALSE (rendered.empty()) << "the module refused an instance or a block";

    std::ifstream in (referenceToCompare, std::ios::binary);
    ASSERT_TRUE (in.good()) << "cannot read " << referenceToCompare;
    std::vector<float> reference (rendered.size() + 1);
    in.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)));
    ASSERT_EQ ((size_t) in.gcount(), rendered.size() * sizeof (float)) << "the two renders differ in length";
    reference.resize (rendered.size());

    const auto difference = support::differenceOf (rendered, reference);
    std::printf ("fixed render: %zu of %zu samples differ from the other platform's, by at most %.3g\n",
                 difference.differing, rendered.size(), difference.largest);
    EXPECT_EQ (difference.differing, 0u) << "by at most " << difference.largest;
}

/*  What the fixed render is judged by: every sample whose bits differ counts, and so does a NaN
    wherever it stands, which a largest difference taken with std::max alone passes over. */
TEST (FixedRenderComparison, CountsEveryDifferenceNotANumberToo)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    const std::vector<float> render { 0.5f, -0.25f, 0.0f, 1.0f };

    struct Case
    {
        const char* what;
        std::vector<float> other;
        size_t differing;
        double largest;
    };

    const Case cases[] {
        { "the same samples", render, 0, 0.0 },
        { "one a unit in the last place away", { 0.5f, -0.25f, 0.0f, 1.0f + 0x1p-23f }, 1, 0x1p-23 },
        { "zero of the other sign", { 0.5f, -0.25f, -0.0f, 1.0f }, 1, 0.0 },
        { "a NaN", { 0.5f, nan, 0.0f, 1.0f }, 1, infinity },
        { "a NaN and an infinity", { nan, -0.25f, 0.0f, (float) infinity }, 2, infinity },
        { "one sample fewer", { 0.5f, -0.25f, 0.0f }, 1, infinity },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (const auto& difference : { support::differenceOf (render, c.other), support::differenceOf (c.other, render) })
        {
            EXPECT_EQ (difference.differing, c.differing);
            EXPECT_EQ (difference.largest, c.largest);
        }
    }

    const auto bothNan = support::differenceOf ({ nan }, { nan });
    EXPECT_EQ (bothNan.differing, 1u) << "a NaN is a fault on both sides too";
    EXPECT_EQ (bothNan.largest, infinity);
}

} // namespace

//==============================================================================
/*  One fixed render, the same input, parameters and blocks on every platform, so that the Linux and
    the Windows module can be compared sample by sample. The LFO's sine comes from each platform's
    own maths library, which may round differently in the last bit; the LFO's values are floats
    rounded from it, which such a difference changes only where it straddles a rounding point. On
    this programme the two modules agree bit for bit, and the comparison holds them to that.
    Empty when the module refuses an instance or a block.
*/
std::vector<float> moduletests::renderFixedProgramme (IPluginFactory& factory, HostApplication& hostApp)
{
    constexpr int numChannels = 2, numBlocks = 400;
    constexpr int32 blockSizes[] { 512, 1, 333, 4096, 64, 480 };

    Instance instance (factory, hostApp);

    if (! instance.isValid())
        return {};

    instance.setup (48000.0, 4096);
    instance.start();

    uint32 noise = 12345;
    const auto nextSample = [&noise]
    {
        noise = noise * 1664525u + 1013904223u;
        return (float) (noise >> 8) / 16777216.0f - 0.5f;
    };

    std::vector<float> rendered;

    for (int block = 0; block < numBlocks; ++block)
    {
        ParameterChanges changes;

        if (block == 0)
            for (const auto& [index, value] : { std::pair (0, 0.6), std::pair (1, 0.8), std::pair (2, 0.9), std::pair (3, 0.5) })
                changes.add (parameters[(size_t) index].vst3Id, 0, value);

        if (block == numBlocks / 2)
            changes.add (parameters[0].vst3Id, 0, 0.2);

        const auto size = blockSizes[block % (int) std::size (blockSizes)];
        std::vector<std::vector<float>> audio (numChannels, std::vector<float> ((size_t) size));

        for (int i = 0; i < size; ++i)
            for (auto& channel : audio)
                channel[(size_t) i] = nextSample();

        if (instance.process (audio, size, &changes) != kResultOk)
            return {};

        for (int i = 0; i < size; ++i)
            for (const auto& channel : audio)
                rendered.push_back (channel[(size_t) i]);
    }

    return rendered;
}

// A generator, not a test: it runs before the tests, and a failure ends the program.
bool moduletests::writeFixedRender (const std::string& path)
{
    Module module (bundleBinary);
    HostApplication hostApp;
    Ref<IPluginFactory> factory;

    if (! module.isLoaded() || ! (factory = openFactory (module, hostApp)))
    {
        std::fprintf (stderr, "fixed render: cannot load %s: %s\n", bundleBinary.c_str(), module.error().c_str());
        return false;
    }

    const auto rendered = renderFixedProgramme (*factory, hostApp);

    if (rendered.empty())
    {
        std::fprintf (stderr, "fixed render: the module refused an instance or a block\n");
        return false;
    }

    // Into a partial file beside it, put in place only once the whole render is written.
    const auto partial = path + ".partial";
    std::ofstream out (partial, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (rendered.data()), (std::streamsize) (rendered.size() * sizeof (float)));
    out.close();
    std::error_code renameError;

    if (out)
        std::filesystem::rename (partial, path, renameError);

    if (! out || renameError)
    {
        std::fprintf (stderr, "fixed render: cannot write %s\n", path.c_str());
        std::filesystem::remove (partial, renameError);
        return false;
    }

    std::printf ("fixed render: %zu samples written to %s\n", rendered.size(), path.c_str());
    return true;
}
