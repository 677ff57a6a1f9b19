/*
 * Builds a fixed-size window of rotary knobs and redraws its artwork from constants on each paint,
 * with no image data. The constructor sets up each knob, attaches it to its parameter, and sets
 * the size last, which calls resized to place the knobs. One index ties everything together: entry
 * i of the parameter table, the sliders, the attachments and the column positions belong to the
 * same parameter. The donut painters are static and read only the artwork constants, so they need
 * no editor or processor and give the same shapes every time.
 */
#pragma once

/*
    The plug-in's editor: four knobs bound to the parameters, over artwork painted in code (a
    title, a glazed donut, the knobs' captions). Its layout and artwork constants are here beside
    it, one table each. Included by the plug-in's source unit only, where the plug-in's settings
    (JucePlugin_Name) are defined; internal linkage, like the plug-in's other headers.
*/

#include "JuceCompat.h"
#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <memory>

namespace
{

/*  The window's constants. The column table places both the knobs and their captions. */
namespace Layout
{
    constexpr int width = 540;
    constexpr int height = 370;

    // Columns are 128 apart and 118 wide, which leaves gaps of 10 and a margin of 19 at both sides
    // (403 + 118 = 521 of 540). If the parameter table grows, give each new parameter a column
    // here: missing entries become 0 without a compile error, and their knobs pile up at the left
    // edge.
    constexpr std::array<int, glazewheel::numParameters> columnX { 19, 147, 275, 403 };
    constexpr int columnWidth = 118;

    constexpr int knobY = 278;
    // Includes the value box below the dial, so 80 - 23 leaves 57 for the dial itself.
    constexpr int knobHeight = 80;
    constexpr int valueBoxWidth = 76;
    constexpr int valueBoxHeight = 23;
    constexpr juce::uint32 knobFill = 0xffff83bb;
}

namespace Artwork
{
    constexpr juce::uint32 background = 0xff291826;
    constexpr juce::uint32 text = 0xffffe4ef;

    constexpr const char* subtitle = "Stereo flanger";
    constexpr float titleHeight = 29.0f, subtitleHeight = 15.0f, captionHeight = 14.0f;
    constexpr int titleY = 12, titleBandHeight = 36;
    constexpr int subtitleY = 49, subtitleBandHeight = 20;
    // The band ends at 276, just above the knobs at 278, but starts 4 above the dough's lower edge
    // at 260.
    constexpr int captionY = 256, captionBandHeight = 20;

    constexpr float centreX = 270.0f;

    constexpr juce::uint32 doughTop = 0xfff5be79, doughBottom = 0xffa85d43;
    constexpr float doughTopY = 89.0f, doughBottomY = 260.0f;
    // Also frames the installer's icon: with the tool's margin of 2 this gives a square of side
    // 190 about (270, 173), and artwork beyond it would be cut off there.
    const juce::Rectangle<float> doughOuter { 177.0f, 86.0f, 186.0f, 174.0f };
    const juce::Rectangle<float> doughHole { 240.0f, 140.0f, 60.0f, 58.0f };

    constexpr juce::uint32 icingTop = 0xffffa6cf, icingBottom = 0xffed5299;
    constexpr float icingTopY = 93.0f, icingBottomY = 243.0f;
    // Not concentric with the dough's hole: it starts 2 higher, which bares a rim of dough at the
    // top, and ends 3 higher, so the icing hangs over the hole's lower edge.
    const juce::Rectangle<float> icingHole { 238.0f, 138.0f, 64.0f, 57.0f };
    constexpr int icingPoints = 160;
    constexpr float twoPi = 6.2831855f;
    constexpr float icingCentreY = 165.0f;
    constexpr float icingRadiusX = 86.0f, icingRadiusY = 76.0f;
    // Together they move the icing's edge by at most 3.5, so its half-width stays within 89.5,
    // inside the dough's 93.
    constexpr float wobble7 = 1.4f, wobble11 = 2.1f;

    constexpr int numSprinkles = 35;
    constexpr float goldenAngle = 2.3999631f;
    constexpr int sprinkleMinRadius = 43, sprinkleRadiusStep = 13, sprinkleRadiusSpan = 30;
    constexpr float sprinkleSquash = 0.88f;
    constexpr float sprinkleTurn = 1.29f, sprinkleHalfLength = 4.3f, sprinkleThickness = 3.3f;
    constexpr std::array<juce::uint32, 5> sprinklePalette { 0xfffff4db, 0xff99e7e1, 0xffffdc73, 0xff9f59a9, 0xffff6170 };
}

//==============================================================================
/*  The editor. Its name has internal linkage and reaches no host or session: what a session stores
    is the processor's state, whose type's string must never change (Glazewheel.cpp). The name
    stays as it is all the same. */
class DonutEditor final : public juce::AudioProcessorEditor
{
public:
    DonutEditor (juce::AudioProcessor& processorToEdit, juce::AudioProcessorValueTreeState& parameters)
        : AudioProcessorEditor (processorToEdit)
    {
        for (size_t i = 0; i < glazewheel::numParameters; ++i)
        {
            auto& knob = sliders[i];
            knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, Layout::valueBoxWidth, Layout::valueBoxHeight);
            knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (Layout::knobFill));
            knob.setName (glazewheel::parameterTable[i].name);
            knob.setTitle (glazewheel::parameterTable[i].name); // what a screen reader announces; draws nothing
            addAndMakeVisible (knob);

            // The attachment gives the knob its range and current value from the parameter, so
            // neither is set here, and then keeps the two in step.
            attachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, glazewheel::parameterTable[i].id, knob);
        }

        // Calls resized at once, so it comes after the knobs are set up.
        setSize (Layout::width, Layout::height);
    }

    void paint (juce::Graphics& g) override
    {
        using namespace Artwork;

        g.fillAll (juce::Colour (background));

        g.setColour (juce::Colour (text));
        g.setFont (JuceCompat::makeFont (titleHeight, juce::Font::bold));
        g.drawText (JucePlugin_Name, juce::Rectangle<int> (0, titleY, getWidth(), titleBandHeight), juce::Justification::centred, true);

        g.setFont (JuceCompat::makeFont (subtitleHeight, juce::Font::plain));
        g.drawText (subtitle, juce::Rectangle<int> (0, subtitleY, getWidth(), subtitleBandHeight), juce::Justification::centred, true);

        paintDonut (g);

        // Set again because paintDonut leaves the last sprinkle's colour in the graphics context.
        g.setColour (juce::Colour (text));
        g.setFont (JuceCompat::makeFont (captionHeight, juce::Font::plain));

        for (size_t i = 0; i < glazewheel::numParameters; ++i)
            g.drawText (glazewheel::parameterTable[i].name,
                        juce::Rectangle<int> (Layout::columnX[i], captionY, Layout::columnWidth, captionBandHeight),
                        juce::Justification::centred, true);
    }

    void resized() override
    {
        for (size_t i = 0; i < glazewheel::numParameters; ++i)
            sliders[i].setBounds (Layout::columnX[i], Layout::knobY, Layout::columnWidth, Layout::knobHeight);
    }

    /** The glazed donut alone, in the window's coordinates: paint draws it, and so does the tool
        that makes the Windows installer's icon (packaging/windows/MakeIcon.cpp). */
    static void paintDonut (juce::Graphics& g)
    {
        // Back to front: each layer covers part of the one before.
        paintDough (g);
        paintIcing (g);
        paintSprinkles (g);
    }

private:
    /** Fills a path with a vertical gradient down the artwork's centre line. */
    static void fillWithGradient (juce::Graphics& g, const juce::Path& path,
                                  juce::uint32 top, float topY, juce::uint32 bottom, float bottomY)
    {
        // Both ends share one x, so the colour changes only with height. Beyond the ends it stays
        // flat: the dough starts at 86 but its gradient at 89.
        g.setGradientFill (juce::ColourGradient (juce::Colour (top), Artwork::centreX, topY,
                                                 juce::Colour (bottom), Artwork::centreX, bottomY, false));
        g.fillPath (path);
    }

    static void paintDough (juce::Graphics& g)
    {
        using namespace Artwork;

        juce::Path dough;
        // Even-odd filling turns the inner ellipse into a hole. Under the non-zero rule two
        // ellipses wound the same way would fill it. The hole is left unpainted, so whatever lies
        // beneath shows through, or transparency in the icon.
        dough.setUsingNonZeroWinding (false);
        dough.addEllipse (doughOuter);
        dough.addEllipse (doughHole);

        fillWithGradient (g, dough, doughTop, doughTopY, doughBottom, doughBottomY);
    }

    static void paintIcing (juce::Graphics& g)
    {
        using namespace Artwork;

        juce::Path icing;
        icing.setUsingNonZeroWinding (false);

        for (int i = 0; i < icingPoints; ++i)
        {
            // Stops one step short of a full turn; closeSubPath draws the last edge back to the
            // first point.
            const auto a = ((float) i * twoPi) / (float) icingPoints;
            // Whole numbers of waves per turn (7 and 11) make the outline meet itself without a
            // step. At i = 0, w is 1.4, so the first point is (357.4, 165).
            const auto w = std::cos (7.0f * a) * wobble7 + std::sin (11.0f * a) * wobble11;
            const auto x = std::cos (a) * (icingRadiusX + w) + centreX;
            const auto y = std::sin (a) * (icingRadiusY + w) + icingCentreY;

            if (i == 0)
                icing.startNewSubPath (x, y);
            else
                icing.lineTo (x, y);
        }

        icing.closeSubPath();
        icing.addEllipse (icingHole);

        fillWithGradient (g, icing, icingTop, icingTopY, icingBottom, icingBottomY);
    }

    static void paintSprinkles (juce::Graphics& g)
    {
        using namespace Artwork;

        for (int j = 0; j < numSprinkles; ++j)
        {
            // About 137.5 degrees per sprinkle, which spreads them round the ring without lining
            // them up in spokes.
            const auto a = (float) j * goldenAngle;
            // Radii run from 43 to 72: j = 0, 1, 2, 3 give 43, 56, 69, 52. As 13 and 30 share no
            // factor, 30 sprinkles pass before a radius repeats. The range keeps whole sprinkles
            // on the icing, clear of its hole and outer edge, so check both when changing it.
            const auto r = (float) (sprinkleMinRadius + (sprinkleRadiusStep * j) % sprinkleRadiusSpan);
            const auto cx = std::cos (a) * r + centreX;
            const auto cy = std::sin (a) * (r * sprinkleSquash) + icingCentreY;

            // The tilt turns at its own rate, so sprinkles don't all point at the centre. The
            // offsets go both ways from the middle, making each one 8.6 long.
            const auto b = (float) j * sprinkleTurn;
            const auto dx = std::cos (b) * sprinkleHalfLength;
            const auto dy = std::sin (b) * sprinkleHalfLength;

            g.setColour (juce::Colour (sprinklePalette[(size_t) j % sprinklePalette.size()]));
            g.drawLine (cx - dx, cy - dy, cx + dx, cy + dy, sprinkleThickness);
        }
    }

    std::array<juce::Slider, glazewheel::numParameters> sliders;
    // Declared after the sliders so that they are destroyed first: an attachment detaches itself
    // from its slider, which must still exist.
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, glazewheel::numParameters> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DonutEditor)
};

} // namespace
