// The editor in-process: its knobs and their host contract, and its artwork rendered offscreen
// with JUCE's software renderer and probed pixel by pixel.

#include "plugin/JuceCompat.h"
#include "support/PluginHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <thread>

#include "support/PngFile.h"
#include "support/XErrors.h"

using namespace harness;

namespace
{

// JUCE puts its windows on the desktop here, and X errors arrive late: they are tolerated for the
// program's life.
const support::ToleratingXErrors toleratingXErrors;

// Both colours are opaque ARGB words. The pixel tests compare the background exactly, while the
// text colour is matched with a small tolerance.
constexpr juce::uint32 background = 0xff291826;
constexpr juce::uint32 textColour = 0xffffe4ef;

/** Counts what the host would hear about: value changes and gestures of each parameter. */
struct HostEar final : juce::AudioProcessorListener
{
    // The value arrives normalised to 0..1 rather than in the parameter's units: feedback at 48 in
    // its range of -90 to 90 is recorded as 138/180.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.add ({ index, value });
    }

    // Pure virtual in JUCE's listener, so it has to be here even though no test counts these
    // notifications.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Begins and ends go into one list as 'b' and 'e', so a test can check their order and pairing
    // as well as their number.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.add ({ 'b', index }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.add ({ 'e', index }); }

    juce::Array<std::pair<int, float>> changes;
    juce::Array<std::pair<char, int>> gestures;
};

// GoogleTest builds a fresh fixture for each test, so no parameter value or recorded change
// carries over. The plug-in is declared before the editor and is therefore destroyed after it,
// since an editor refers to its processor.
struct EditorTest : testing::Test
{
    std::unique_ptr<juce::AudioProcessor> plugin = createPlugin();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    HostEar host;

    // Kept apart from construction so that a test can set parameters first. The listener is added
    // last, so neither those settings nor anything sent while the editor is being built shows up
    // in the host's lists.
    void open()
    {
        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        plugin->addListener (&host);
    }

    // The listener is taken off while the host object still exists, and the editor is deleted
    // before its plug-in. GoogleTest also runs this when an assertion has ended the test early.
    void TearDown() override
    {
        plugin->removeListener (&host);
        editor.reset();
    }

    // Relies on the editor's child components being the knobs in parameter order, which the layout
    // test checks. Call open() first; the slider stays owned by the editor.
    juce::Slider& knob (int index)
    {
        auto* slider = dynamic_cast<juce::Slider*> (editor->getChildComponent (index));
        jassert (slider != nullptr);
        return *slider;
    }

    // JUCE's slider keeps its text box as a child Label, so the box is found by type: the first
    // Label among the children.
    juce::Label& valueBox (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;

        // This records a failure without leaving the function, so a Label must still be returned.
        // A fixture member serves, because a reference to a local one would dangle.
        ADD_FAILURE() << slider.getName() << " has no value box";
        return missingValueBox;
    }

    juce::Label missingValueBox;

    /** Delivers the messages posted so far: messages arrive in order, so once a marker posted
        now has arrived, all of them have. False if it has not arrived within ten seconds. */
    static bool deliverPostedMessages()
    {
        // The flag is shared with the posted callback: if the wait times out, the callback may
        // still run later and must not write to a dead local.
        auto arrived = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([arrived]
                                         { *arrived = true; });
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        // Sleeps for a millisecond whenever the dispatch returns false, so waiting does not keep a
        // core busy.
        while (! *arrived && juce::Time::getMillisecondCounter() < deadline)
            if (! JuceCompat::dispatchPendingMessages())
                juce::Thread::sleep (1);

        return *arrived;
    }

    // Makes an event to hand straight to a component's mouse methods, without a real pointer.
    // Positions are relative to the target, and downAt is where the button went down, from which a
    // drag measures its distance.
    static juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                                     int clicks, bool dragged, juce::Point<float> downAt)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &target, &target, juce::Time::getCurrentTime(),
                 downAt, juce::Time::getCurrentTime(), clicks, dragged };
    }
};

//==============================================================================
TEST_F (EditorTest, FourKnobsLaidOutInTheColumns)
{
    open();
    EXPECT_EQ (editor->getWidth(), 540);
    EXPECT_EQ (editor->getHeight(), 370);
    EXPECT_FALSE (editor->isResizable());
    ASSERT_EQ (editor->getNumChildComponents(), 4);

    // The columns are 128 pixels apart and the knobs 118 wide, which leaves gaps of 10. The last
    // knob ends at 403 + 118 = 521, so the right margin is 19 like the left one.
    const int columns[] { 19, 147, 275, 403 };

    for (int i = 0; i < 4; ++i)
    {
        auto& slider = knob (i);
        SCOPED_TRACE (parameters[(size_t) i].id);

        EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (columns[i], 278, 118, 80));
        EXPECT_EQ (slider.getName(), parameters[(size_t) i].name);
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (slider.isTextBoxEditable());
        EXPECT_EQ (slider.getTextBoxWidth(), 76);
        EXPECT_EQ (slider.getTextBoxHeight(), 23);
        EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffff83bb));
        EXPECT_TRUE (slider.isVisible());

        // The value box is the bottom 23 pixels of the knob, 76 wide and centred.
        EXPECT_EQ (valueBox (slider).getBounds(), juce::Rectangle<int> (21, 57, 76, 23));

        EXPECT_FLOAT_EQ ((float) slider.getMinimum(), parameters[(size_t) i].minimum);
        EXPECT_FLOAT_EQ ((float) slider.getMaximum(), parameters[(size_t) i].maximum);
        EXPECT_FLOAT_EQ ((float) slider.getInterval(), 0.01f);
        EXPECT_FLOAT_EQ ((float) slider.getSkewFactor(), parameters[(size_t) i].skew);
    }
}

TEST_F (EditorTest, KnobsShowTheValuesTheHostSetBeforeOpening)
{
    // Set before the editor exists, so the knobs must read the current values when they are
    // created instead of waiting for a change message.
    setPlain (*plugin, 1, 30.0f);
    setPlain (*plugin, 2, -45.5f);
    open();

    // Rate and mix were not touched, so they show the table's defaults.
    const float expected[] { 0.28f, 30.0f, -45.5f, 50.0f };
    const char* texts[] { "0.28", "30.00", "-45.50", "50.00" };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (knob (i).getValue(), expected[i], 1.0e-5) << i;
        EXPECT_EQ (valueBox (knob (i)).getText(), texts[i]) << i;
    }
}

TEST_F (EditorTest, HostAutomationTurnsTheKnobWithoutAnEcho)
{
    open();
    auto& depth = parameter (*plugin, 1);

    // From the message thread the knob follows at once.
    depth.setValue (0.2f);
    // Storing a value and telling the listeners are separate steps, and the knob hears only of the
    // second. Depth is linear from 0 to 100, so 0.2 shows as 20.
    depth.sendValueChangedMessageToListeners (0.2f);
    EXPECT_NEAR (knob (1).getValue(), 20.0, 1.0e-5);

    // From another thread it follows through the message loop.
    std::thread audioThread ([&depth]
                             {
        depth.setValue (0.9f);
        depth.sendValueChangedMessageToListeners (0.9f); });
    // Joining first puts whatever the thread posted ahead of the marker that deliverPostedMessages
    // posts, so the marker's arrival proves the update was delivered.
    audioThread.join();
    ASSERT_TRUE (deliverPostedMessages());

    EXPECT_NEAR (knob (1).getValue(), 90.0, 1.0e-5);
    EXPECT_EQ (valueBox (knob (1)).getText(), "90.00");

    // Only the two automation messages themselves; the knob sent nothing back.
    EXPECT_EQ (host.changes.size(), 2);
    EXPECT_TRUE (host.gestures.isEmpty());
}

TEST_F (EditorTest, TypedValueAboveTheRangeClampsToTheMaximum)
{
    open();
    auto& box = valueBox (knob (3));
    // The synchronous notification runs the label's listeners inside setText, as if the user had
    // finished typing, so the checks below need no message loop.
    box.setText ("250", juce::sendNotificationSync);

    EXPECT_NEAR (plainValue (*plugin, 3), 100.0f, 1.0e-6f);
    EXPECT_EQ (box.getText(), "100.00");
    ASSERT_FALSE (host.changes.isEmpty());
    EXPECT_EQ (host.changes.getLast().first, 3);
    // Mix at 100 is the top of its range, so the normalised value is exactly 1.
    EXPECT_EQ (host.changes.getLast().second, 1.0f);
}

TEST_F (EditorTest, DoubleClickReturnsToTheDefault)
{
    // Starts away from the default of 48, so that returning to it is a real change the host must
    // hear of.
    setPlain (*plugin, 2, -10.0f);
    open();

    auto& feedback = knob (2);
    // Half of the knob's width of 118, and above the value box, which begins at y = 57, so the
    // click falls on the dial.
    const juce::Point<float> centre (59.0f, 30.0f);
    feedback.mouseDoubleClick (mouseAt (feedback, centre, {}, 2, false, centre));

    EXPECT_NEAR (plainValue (*plugin, 2), 48.0f, 1.0e-5f);
    ASSERT_FALSE (host.changes.isEmpty());
    EXPECT_EQ (host.changes.getLast().first, 2);
    // Feedback is linear over 180 units starting at -90, so its default of 48 lies (48 + 90) / 180
    // of the way up.
    EXPECT_NEAR (host.changes.getLast().second, 138.0f / 180.0f, 1.0e-6f);
}

TEST_F (EditorTest, OneDragIsOneGesture)
{
    open();
    auto& rate = knob (0);
    const juce::Point<float> start (59.0f, 30.0f);
    const auto none = juce::ModifierKeys();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    rate.mouseDown (mouseAt (rate, start, left, 1, false, start));

    // Thirty moves of 3 pixels each, upwards because y grows downwards. Several moves are needed
    // to tell one gesture around the whole drag from a gesture for each change.
    for (int step = 1; step <= 30; ++step)
    {
        const auto at = start.translated (0.0f, (float) -step * 3.0f);
        rate.mouseDrag (mouseAt (rate, at, left, 1, true, start));
    }

    // Released where the last move ended, 90 pixels up, and with no button held any more.
    rate.mouseUp (mouseAt (rate, start.translated (0.0f, -90.0f), none, 1, true, start));

    EXPECT_GT (plainValue (*plugin, 0), 0.28f) << "dragging up raises the rate";
    EXPECT_GT (host.changes.size(), 1);

    using Gestures = std::vector<std::pair<char, int>>;
    const Gestures oneGesture { { 'b', 0 }, { 'e', 0 } };
    EXPECT_EQ (Gestures (host.gestures.begin(), host.gestures.end()), oneGesture);
}

/*  A screen reader names each knob after its parameter and reads the parameter's text for its
    value; setting a value through it reaches the host as one gesture, like a drag. */
TEST_F (EditorTest, ScreenReadersNameEachKnobAndReadItsValue)
{
    setPlain (*plugin, 1, 30.0f);
    open();
    editor->addToDesktop (0); // JUCE gives components accessibility handlers only inside a window

    const char* texts[] { "0.28", "30.00", "48.00", "50.00" };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (parameters[(size_t) i].id);
        auto* handler = knob (i).getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
        EXPECT_EQ (handler->getTitle(), parameters[(size_t) i].name);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), texts[i]);
    }

    // Changed after the editor opened, so this checks that the accessible text follows the
    // parameter and is not fixed when the handler is made.
    setPlain (*plugin, 2, -12.5f);
    EXPECT_EQ (knob (2).getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "-12.50");

    knob (3).getAccessibilityHandler()->getValueInterface()->setValueAsString ("75");
    EXPECT_NEAR (plainValue (*plugin, 3), 75.0f, 1.0e-5f);

    using Gestures = std::vector<std::pair<char, int>>;
    // The list holds knob 3's gesture alone, so setting parameter 2 above must not have made one.
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ (Gestures (host.gestures.begin(), host.gestures.end()), (Gestures { { 'b', 3 }, { 'e', 3 } }));

    editor->removeFromDesktop();
}

//==============================================================================
/*  The artwork alone, as paint draws it, without the knobs on top. */
juce::Image paintArtwork (juce::Component& editor)
{
    // A software image gives the same kind of pixels whatever the platform's own renderer is. It
    // starts out transparent, so a spot that paint misses differs from the opaque background.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Calling paint directly draws the editor alone; JUCE paints child components only when it
    // paints the entire component.
    editor.paint (g);
    return image;
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    // The largest difference of the four channels, so a tolerance of 3 limits each of them. Alpha
    // counts too, which keeps a transparent pixel from passing as an opaque colour.
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}

/** A colour of a vertical two-point gradient at height y. */
juce::Colour gradientAt (juce::uint32 top, float topY, juce::uint32 bottom, float bottomY, float y)
{
    // Heights beyond either end take that end's colour. For the dough at y = 165.5 the fraction is
    // (165.5 - 89) / (260 - 89), about 0.45.
    return juce::Colour (top).interpolatedWith (juce::Colour (bottom), juce::jlimit (0.0f, 1.0f, (y - topY) / (bottomY - topY)));
}

/** The centre of sprinkle j, worked out independently in double precision. */
juce::Point<float> sprinkleCentre (int j)
{
    // In radians: each sprinkle is turned about 137.5 degrees from the one before.
    const auto a = j * 2.3999631;
    // Whole-number arithmetic that keeps the radius within 43 to 72: sprinkle 0 gets 43, sprinkle
    // 1 gets 56, and sprinkle 5 gets 43 + 65 % 30 = 48.
    const auto r = 43 + (13 * j) % 30;
    // The ring is centred on (270, 165) and flattened to 0.88 of its height. Sprinkle 0, at angle
    // 0, lands on (313, 165), the place probed below.
    return { (float) (std::cos (a) * r + 270.0), (float) (std::sin (a) * r * 0.88 + 165.0) };
}

TEST_F (EditorTest, ArtworkPixelsAtTheKnownPlaces)
{
    open();
    const auto image = paintArtwork (*editor);

    // Takes the height of a pixel's centre, so the probes in row 250 pass 250.5.
    const auto dough = [] (float y)
    { return gradientAt (0xfff5be79, 89.0f, 0xffa85d43, 260.0f, y); };
    const auto icing = [] (float y)
    { return gradientAt (0xffffa6cf, 93.0f, 0xffed5299, 243.0f, y); };
    const juce::uint32 palette[] { 0xfffff4db, 0xff99e7e1, 0xffffdc73, 0xff9f59a9, 0xffff6170 };

    struct Probe
    {
        const char* what;
        int x, y;
        juce::Colour expected;
        int tolerance;
    };

    // Pairs of probes close in on an edge from both sides: at point 0, x = 355 must still be icing
    // and x = 360 already dough. Flat background must match exactly, while gradients and sprinkles
    // may be off by a few steps of rounding.
    const Probe probes[] {
        { "the hole in the middle", 270, 168, juce::Colour (background), 0 },
        { "dough below the icing", 270, 250, dough (250.5f), 3 },
        { "dough left of icing point 80", 182, 165, dough (165.5f), 3 },
        { "icing right of its hole", 352, 165, icing (165.5f), 3 },
        { "icing inside point 0 (357.4)", 355, 165, icing (165.5f), 3 },
        { "dough outside point 0", 360, 165, dough (165.5f), 3 },
        { "icing inside point 80 (185.4)", 187, 165, icing (165.5f), 3 },
        { "icing inside point 40 (238.9)", 270, 237, icing (237.5f), 3 },
        { "dough outside point 40", 270, 241, dough (241.5f), 3 },
        { "icing inside point 120 (86.9)", 270, 89, icing (89.5f), 3 },
        { "background above the donut", 270, 80, juce::Colour (background), 0 },
        { "sprinkle 0, centre", 313, 165, juce::Colour (palette[0]), 2 },
        { "sprinkle 0, near its left end", 309, 165, juce::Colour (palette[0]), 2 },
        { "sprinkle 0, near its right end", 316, 165, juce::Colour (palette[0]), 2 },
        { "icing beyond sprinkle 0's end", 320, 165, icing (165.5f), 3 },
        { "icing before sprinkle 0's start", 306, 165, icing (165.5f), 3 },
    };

    for (const auto& p : probes)
        EXPECT_LE (channelDistance (image.getPixelAt (p.x, p.y), p.expected), p.tolerance)
            << p.what << " at (" << p.x << ", " << p.y << "): " << image.getPixelAt (p.x, p.y).toDisplayString (true)
            << " instead of " << p.expected.toDisplayString (true);

    // Sprinkles 1 (radius 56) and 5 (radius 48, the palette's first colour again).
    for (const auto j : { 1, 5 })
    {
        // Truncating the centre gives the pixel that contains it: sprinkle 1 at about (228.7,
        // 198.3) is read at (228, 198).
        const auto c = sprinkleCentre (j);
        EXPECT_LE (channelDistance (image.getPixelAt ((int) c.x, (int) c.y), juce::Colour (palette[j % 5])), 2) << "sprinkle " << j;
    }
}

TEST_F (EditorTest, TextIsDrawnInTheTextColourAndNothingStraysOutside)
{
    open();
    const auto image = paintArtwork (*editor);

    // One close pixel is enough. The smoothed edges of letters blend into the background, so only
    // their solid parts come within the tolerance; the wording itself is not checked.
    const auto hasTextColour = [&] (juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (channelDistance (image.getPixelAt (x, y), juce::Colour (textColour)) <= 6)
                    return true;

        return false;
    };

    EXPECT_TRUE (hasTextColour ({ 0, 12, 540, 36 })) << "title";
    EXPECT_TRUE (hasTextColour ({ 0, 49, 540, 20 })) << "subtitle";

    // The captions share the knobs' columns and end at y = 276, just above the knobs at 278.
    for (const auto x : { 19, 147, 275, 403 })
        EXPECT_TRUE (hasTextColour ({ x, 256, 118, 20 })) << "caption at " << x;

    // Outside the texts and the donut's bounds, only the background.
    const juce::Rectangle<int> drawn[] { { 0, 12, 540, 36 }, { 0, 49, 540, 20 }, { 176, 85, 188, 176 }, { 19, 256, 118, 20 }, { 147, 256, 118, 20 }, { 275, 256, 118, 20 }, { 403, 256, 118, 20 } };
    // Counted over the whole image and checked once, so that a misplaced shape gives one failure
    // instead of one for each pixel. The comparison is exact, so even a faint smoothed edge
    // outside the rectangles counts.
    int strays = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (std::none_of (std::begin (drawn), std::end (drawn), [x, y] (auto r)
                              { return r.contains (x, y); }))
                strays += image.getPixelAt (x, y) != juce::Colour (background) ? 1 : 0;

    EXPECT_EQ (strays, 0);
}

TEST_F (EditorTest, ArtworkIgnoresParameterValues)
{
    open();
    const auto before = paintArtwork (*editor);

    for (int i = 0; i < 4; ++i)
        setPlain (*plugin, i, parameters[(size_t) i].maximum);

    const auto after = paintArtwork (*editor);
    const juce::Image::BitmapData a (before, juce::Image::BitmapData::readOnly), b (after, juce::Image::BitmapData::readOnly);

    // Compared row by row over the pixels' own bytes, because a row in memory may be followed by
    // padding whose contents mean nothing.
    for (int y = 0; y < before.getHeight(); ++y)
        ASSERT_EQ (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.pixelStride * before.getWidth())), 0) << "row " << y;
}

/*  The whole window, as the README shows it (written to editor.png): the artwork with the four
    knobs over it, each drawing something, and nothing else. */
TEST_F (EditorTest, WholeWindowSnapshotForTheReadme)
{
    open();
    // A scale of 1 makes snapshot and artwork line up pixel for pixel, which the comparison below
    // depends on.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (snapshot.getWidth(), 540);
    ASSERT_EQ (snapshot.getBounds(), editor->getLocalBounds());

    const auto artwork = paintArtwork (*editor);
    int changedOutsideTheKnobs = 0;
    std::array<int, 4> changedInKnob {};

    for (int y = 0; y < snapshot.getHeight(); ++y)
    {
        for (int x = 0; x < snapshot.getWidth(); ++x)
        {
            const auto changed = snapshot.getPixelAt (x, y) != artwork.getPixelAt (x, y) ? 1 : 0;
            // Stays -1 outside every knob. The knobs' bounds do not overlap, so a pixel belongs to
            // one of them at most.
            int inKnob = -1;

            for (int i = 0; i < 4; ++i)
                if (knob (i).getBounds().contains (x, y))
                    inKnob = i;

            (inKnob < 0 ? changedOutsideTheKnobs : changedInKnob[(size_t) inKnob]) += changed;
        }
    }

    EXPECT_EQ (changedOutsideTheKnobs, 0) << "pixels outside the knobs that are not the artwork's";

    for (size_t i = 0; i < 4; ++i)
        EXPECT_GT (changedInKnob[i], 0) << parameters[i].id << "'s knob draws nothing";

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("editor.png");
    // Removes an earlier run's picture first, so that a failed write cannot leave an old one
    // looking like this run's result.
    file.deleteFile();
    EXPECT_TRUE (support::writePng (file.getFullPathName().toStdString(), snapshot.getWidth(), snapshot.getHeight(),
                                    snapshot.hasAlphaChannel(), [&snapshot] (int x, int y)
                                    { return snapshot.getPixelAt (x, y).getARGB(); }))
        << file.getFullPathName();
}

} // namespace
