// The module's editor view as a host opens it: by name, one at a time, in a real window of the
// platform, where it paints and takes a user's drag, and where host automation on the audio thread
// reaches the knobs without a heap call or a lock of the editor's on that thread.

#include "ModuleTest.h"

#if defined(_WIN32)
 #include "host/WindowsSupport.h"
#else
 #include "support/WhiteNoise.h"
 #include "support/XErrors.h"
 #include <X11/Xutil.h>
#endif

#if GLAZEWHEEL_COUNT_ALLOCATIONS
 #include "support/AllocationCounter.h"
 #include "support/LockCounter.h"
#endif

#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>

using namespace moduletests;

namespace
{

TEST_F (ModuleTest, EditorViewOnlyByNameAndOneAtATime)
{
    auto instance = createInstance();
    auto& controller = *instance->controller;

    EXPECT_EQ (controller.createView ("something else"), nullptr);

    auto view = Ref<IPlugView> (controller.createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (view);

    for (const auto* type : { kPlatformTypeHWND, kPlatformTypeX11EmbedWindowID, kPlatformTypeNSView, kPlatformTypeHIView, kPlatformTypeUIView })
        EXPECT_EQ (view->isPlatformTypeSupported (type), std::strcmp (type, platformViewType) == 0 ? kResultTrue : kResultFalse) << type;

    ViewRect size {};
    ASSERT_EQ (view->getSize (&size), kResultOk);
    EXPECT_EQ (size.getWidth(), 540);
    EXPECT_EQ (size.getHeight(), 370);
    EXPECT_NE (view->canResize(), kResultTrue);

    EXPECT_EQ (controller.createView (Vst::ViewType::kEditor), nullptr) << "an editor is already open";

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
    int startX, startY, step, steps;
};

constexpr KnobDrag rateKnobDrags[] { { 78, 306, -3, 20 }, { 98, 306, -3, 20 } };

void expectOneGesturePerDrag (Instance& instance, const ParameterFacts& dragged)
{
    std::string sequence;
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

    for (size_t i = 0; i < std::size (rateKnobDrags); ++i)
        expected += "bpe";

    EXPECT_EQ (sequence, expected) << "b: beginEdit, p: performEdit (one or more), e: endEdit";
    EXPECT_GT (lastValue, normalisedDefault (dragged)) << "dragging up raises the rate";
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
        auto instance = createInstance();
        auto view = Ref<IPlugView> (instance->controller->createView (Vst::ViewType::kEditor));
        ASSERT_TRUE (view);

        PlugFrame frame (hostApp);
        view->setFrame (&frame);
        ASSERT_EQ (view->attached (window.handle(), kPlatformTypeHWND), kResultOk);

        uint32 pixel = 0;

        for (int attempt = 0; attempt < 40 && pixel != 0x291826; ++attempt)
        {
            hostApp.pump (50);
            pixel = window.capture().pixelAt (270, 168);
        }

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
            const auto post = [&] (TestWindow::Mouse action, int step)
            {
                EXPECT_TRUE (window.postMouse (action, drag.startX, drag.startY + step * drag.step));
                hostApp.pump (10);
            };

            post (TestWindow::Mouse::press, 0);

            for (int step = 1; step <= drag.steps; ++step)
                post (TestWindow::Mouse::dragTo, step);

            post (TestWindow::Mouse::release, drag.steps);
        }

        expectOneGesturePerDrag (*instance, parameters[0]);

        EXPECT_EQ (view->removed(), kResultOk);
        view->setFrame (nullptr);
        hostApp.pump (50);
    }
}

#else
/*  Mouse input sent straight to the plug-in's window, as the X server delivers a user's: a
    left-button press, moves with the button held, a release. The window sits at the top left of
    the screen, so its coordinates are the screen's. */
void sendMouse (Display* display, Window target, int type, int x, int y, Time time)
{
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

    if (type == MotionNotify)
    {
        event.xmotion.state = Button1Mask;
        event.xmotion.is_hint = NotifyNormal;
        event.xmotion.same_screen = True;
    }
    else
    {
        e.state = type == ButtonRelease ? Button1Mask : 0;
        e.button = Button1;
    }

    const long mask = type == ButtonPress ? ButtonPressMask : (type == ButtonRelease ? ButtonReleaseMask : PointerMotionMask);
    XSendEvent (display, target, False, mask, &event);
    XFlush (display);
}

TEST_F (ModuleTest, EditorAppearsPaintsTakesADragAndCloses)
{
    const support::ToleratingXErrors toleratingXErrors;
    auto* display = openDisplay();
    ASSERT_NE (display, nullptr) << "this test needs an X display";

    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 540, 370, 0, 0, 0);
    XMapWindow (display, parent);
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
            XSync (display, False);

            if (auto* image = XGetImage (display, parent, 270, 168, 1, 1, AllPlanes, ZPixmap))
            {
                pixel = XGetPixel (image, 0, 0) & 0xffffff;
                XDestroyImage (image);
            }
        }

        EXPECT_EQ (pixel, 0x291826u) << "the donut's hole shows the background";

        Window root = 0, parentOfChild = 0, editorWindow = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;
        XQueryTree (display, parent, &root, &parentOfChild, &children, &numChildren);
        EXPECT_GE (numChildren, 1u) << "the editor embeds a window of its own";

        if (children != nullptr)
        {
            editorWindow = children[0];
            XFree (children);
        }

        if (editorWindow != 0)
        {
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

        EXPECT_EQ (view->removed(), kResultOk);
        view->setFrame (nullptr);
        hostApp.pump (50);
    }

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}

/*  Host automation with the editor open, as a host plays a session with the plug-in's window
    showing: the blocks on a thread of their own, every parameter changed in every block, and the
    host's run loop serviced on this thread between the blocks, where the knobs follow them. The
    same blocks are played with the editor closed, then open, each time on a new thread. The open
    editor may add no heap call and no lock to any block; the locks that remain are JUCE's own,
    taken with the editor closed too (the processor's callback lock, and each changed parameter's
    listener locks). Apart from the first block of a thread, no block makes a heap call: in the
    first, glibc makes the thread's copy of the module's thread-local variables (JUCE's VST3 client
    has one), once per thread. The counters replace this program's allocator and mutex functions,
    to which the loaded module's calls resolve on Linux.
*/
TEST_F (ModuleTest, AutomationWithTheEditorOpenStaysOffTheHeapAndTakesNoLockOfItsOwn)
{
 #if ! GLAZEWHEEL_COUNT_ALLOCATIONS
    GTEST_SKIP() << "heap calls and locks are not counted in a sanitizer build";
 #else
    const support::ToleratingXErrors toleratingXErrors;
    auto* display = openDisplay();
    ASSERT_NE (display, nullptr) << "this test needs an X display";

    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 540, 370, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    constexpr int32 blockSize = 512;
    constexpr size_t numBlocks = 200;

    struct Counts
    {
        std::vector<std::size_t> heapCalls = std::vector<std::size_t> (numBlocks), locks = std::vector<std::size_t> (numBlocks);
        size_t processed = 0;

        /** The blocks after the thread's first that made heap calls. */
        size_t laterBlocksWithHeapCalls() const
        {
            return (size_t) std::count_if (heapCalls.begin() + 1, heapCalls.end(), [] (auto n)
                                           { return n != 0; });
        }
    };

    {
        auto instance = createInstance();
        auto& processor = *instance->processor;
        ASSERT_EQ (instance->setup (48000.0, blockSize), kResultOk);
        ASSERT_EQ (instance->start(), kResultOk);

        // Every parameter moves in every block, between two sets of values made up front.
        ParameterChanges up, down;

        for (const auto& p : parameters)
        {
            up.add (p.vst3Id, 0, 0.8);
            down.add (p.vst3Id, 0, 0.2);
        }

        PreparedBlock block (support::whiteNoise (2, blockSize, 3));

        // The blocks on their own thread, each after the run loop has had its turn, as a host's
        // audio and message threads take theirs; only the process calls are counted.
        const auto play = [&]
        {
            Counts counts;
            std::atomic<size_t> turn { 0 };

            const auto awaitTurn = [&turn] (size_t number)
            {
                while (turn.load() != number)
                    std::this_thread::yield();
            };

            const auto processBlock = [&] (size_t i)
            {
                block.data.inputParameterChanges = i % 2 == 0 ? &up : &down;
                tresult result = kResultFalse;
                const auto process = [&]
                { result = block.process (processor, blockSize); };
                counts.heapCalls[i] = allocations::countDuring ([&]
                                                                { counts.locks[i] = locks::countDuring (process); });
                counts.processed += result == kResultOk ? 1 : 0;
            };

            std::thread audioThread ([&]
                                     {
                                         for (size_t i = 0; i < numBlocks; ++i)
                                         {
                                             awaitTurn (2 * i);
                                             processBlock (i);
                                             turn.store (2 * i + 1);
                                         } });

            for (size_t i = 0; i < numBlocks; ++i)
            {
                awaitTurn (2 * i + 1);
                hostApp.pump (1);
                turn.store (2 * i + 2);
            }

            audioThread.join();
            return counts;
        };

        const auto closed = play();

        auto view = Ref<IPlugView> (instance->controller->createView (Vst::ViewType::kEditor));
        ASSERT_TRUE (view);
        PlugFrame frame (hostApp);
        view->setFrame (&frame);
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        hostApp.pump (100);

        const auto open = play();

        EXPECT_EQ (view->removed(), kResultOk);
        view->setFrame (nullptr);
        hostApp.pump (50);

        const auto sum = [] (const std::vector<std::size_t>& v)
        { return std::accumulate (v.begin(), v.end(), std::size_t {}); };
        std::printf ("automated blocks on their own thread, editor closed: %zu heap calls in the first block, %zu of the other %zu "
                     "blocks with heap calls, %zu locks; editor open: %zu heap calls in the first block, %zu of the other %zu blocks "
                     "with heap calls, %zu locks\n",
                     closed.heapCalls.front(), closed.laterBlocksWithHeapCalls(), numBlocks - 1, sum (closed.locks),
                     open.heapCalls.front(), open.laterBlocksWithHeapCalls(), numBlocks - 1, sum (open.locks));

        EXPECT_EQ (closed.processed, numBlocks);
        EXPECT_EQ (open.processed, numBlocks);
        EXPECT_EQ (closed.laterBlocksWithHeapCalls(), 0u) << "of " << numBlocks - 1 << " blocks with the editor closed";
        EXPECT_EQ (open.laterBlocksWithHeapCalls(), 0u) << "of " << numBlocks - 1 << " blocks with the editor open";
        EXPECT_EQ (open.heapCalls, closed.heapCalls) << "the heap calls of each block, with the editor open and closed";
        EXPECT_EQ (open.locks, closed.locks) << "the locks of each block, with the editor open and closed";
        EXPECT_GT (sum (closed.locks), 0u) << "the lock counter does not see the module's locks";
    }

    XDestroyWindow (display, parent);
    XCloseDisplay (display);
 #endif
}
#endif

} // namespace
