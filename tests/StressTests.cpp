// Lifecycle and concurrency stress through the built module, as busy hosts drive it: many sample
// rates and block sizes, blocks without audio, processing on its own thread while the editor
// opens and closes and the state is saved and restored on the main thread.

#include "plugin/ParameterTable.h"
#include "support/ModuleFixture.h"
#include "support/XErrors.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace host;

namespace
{

using glazewheel::numParameters;
using glazewheel::vst3ParameterIds;

/** True when every sample is finite and either zero or a normal number. */
bool allNormal (const std::vector<std::vector<float>>& audio)
{
    for (const auto& ch : audio)
        for (const auto s : ch)
            if (! std::isfinite (s) || (s != 0.0f && std::abs (s) < std::numeric_limits<float>::min()))
                return false;

    return true;
}

/** One block of noise with random automation, sometimes at full feedback either way. */
bool processRandomBlock (Instance& instance, std::mt19937& rng, int32 size, int channels)
{
    ParameterChanges changes;

    if (rng() % 2 == 0)
        changes.add (vst3ParameterIds[rng() % numParameters], (int32) (rng() % (uint32) std::max (size, 1)), (double) (rng() % 1001) / 1000.0);

    if (rng() % 7 == 0)
        changes.add (vst3ParameterIds[glazewheel::feedbackIndex], 0, rng() % 2 == 0 ? 0.0 : 1.0);

    std::uniform_real_distribution<float> level (-1.0f, 1.0f);
    std::vector<std::vector<float>> audio ((size_t) channels, std::vector<float> ((size_t) size));

    for (auto& ch : audio)
        for (auto& s : ch)
            s = level (rng);

    return instance.process (audio, size, &changes) == kResultOk && allNormal (audio);
}

struct StressTest : ModuleFixture
{
};

TEST_F (StressTest, LifecyclesAtEveryRateAndBlockSize)
{
    std::mt19937 rng (11);

    for (const auto sampleRate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (sampleRate);

        for (int life = 0; life < 2; ++life)
        {
            Instance instance (*factory, hostApp);
            ASSERT_TRUE (instance.isValid());
            ASSERT_EQ (instance.setup (sampleRate, 8192), kResultOk);

            for (int activation = 0; activation < 2; ++activation)
            {
                ASSERT_EQ (instance.start(), kResultOk);

                for (int block = 0; block < 40; ++block)
                {
                    const auto kind = rng() % 10;

                    if (kind == 0)
                    {
                        ParameterChanges changes;
                        changes.add (vst3ParameterIds[rng() % numParameters], 0, (double) (rng() % 1001) / 1000.0);
                        ASSERT_EQ (instance.flushParameters (changes), kResultOk);
                        continue;
                    }

                    const auto size = kind == 1 ? 0 : (int32) (kind < 5 ? rng() % 64 + 1 : rng() % 8192 + 1);
                    ASSERT_TRUE (processRandomBlock (instance, rng, size, 2)) << "block " << block << " of " << size;
                }

                instance.stop();
            }
        }
    }
}

TEST_F (StressTest, AudioThreadWhileEditorAndStateChurn)
{
    auto* display = openDisplay();
    ASSERT_NE (display, nullptr) << "no X display at " << (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "(unset)");

    // X errors arrive late, so they are tolerated from here on; quietly, since each of the many
    // editors here brings the same few.
    static const support::ToleratingXErrors toleratingXErrors { support::ignoreXError };

    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 540, 370, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    {
        Instance instance (*factory, hostApp);
        ASSERT_TRUE (instance.isValid());
        ASSERT_EQ (instance.setup (48000.0, 1024), kResultOk);
        ASSERT_EQ (instance.start(), kResultOk);

        // The host's audio thread: set up on this thread, processing on that one.
        std::atomic<bool> running { true }, healthy { true };
        std::atomic<int> blocks { 0 };

        std::thread audio ([&]
                           {
            std::mt19937 rng (12);

            while (running)
            {
                if (! processRandomBlock (instance, rng, (int32) (rng() % 1024 + 1), 2))
                    healthy = false;

                ++blocks;
            } });

        std::mt19937 rng (13);

        for (int round = 0; round < 15; ++round)
        {
            auto view = Ref<IPlugView> (instance.controller->createView (Vst::ViewType::kEditor));
            ASSERT_TRUE (view);
            PlugFrame frame (hostApp);
            view->setFrame (&frame);
            ASSERT_EQ (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID), kResultOk);

            for (int step = 0; step < 5; ++step)
            {
                // What a host does on its main thread while the window is open.
                instance.controller->setParamNormalized (vst3ParameterIds[rng() % numParameters], (double) (rng() % 1001) / 1000.0);
                const auto state = instance.saveState();
                EXPECT_EQ (instance.loadState (state), kResultTrue);
                hostApp.pump (10);
            }

            view->removed();
            view->setFrame (nullptr);
        }

        running = false;
        audio.join();
        EXPECT_TRUE (healthy);
        EXPECT_GT (blocks.load(), 15);
    }

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}

} // namespace

int main (int argc, char** argv)
{
    // As hosts do: the plug-in's threads use Xlib too, so it must be thread-safe from the start.
    XInitThreads();
    testing::InitGoogleTest (&argc, argv);

    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s path/to/Glazewheel.so\n", argv[0]);
        return 2;
    }

    bundleBinary = argv[1];
    return RUN_ALL_TESTS();
}
