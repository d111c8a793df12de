/*
 * Tests the layout, styling and painting helpers shared by the bottom bars. `sectionAt` turns a
 * press's x into a section index, and the bounds helpers place each section's toggle, body and
 * inner area. The cut helpers split that inner area into columns and rows. `paintBar` and
 * `paintVeils` draw the lamps, the header titles and a veil over each switched-off section.
 * `repaintTick` takes a per-bar `shown` word between calls, and the region it returns depends on
 * how the toggles compare with it.
 */
#include "ui/panels/BarSections.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

namespace
{
using vesk::ui::BarSections;
using vesk::ui::Palette;

// Compares red, green and blue only, ignoring alpha. Each channel may differ by up to `tolerance`,
// and a failure prints both colours.
testing::AssertionResult closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto diff = [] (juce::uint8 a, juce::uint8 b) { return std::abs (int (a) - int (b)); };
    if (diff (actual.getRed(), expected.getRed()) <= tolerance &&
        diff (actual.getGreen(), expected.getGreen()) <= tolerance &&
        diff (actual.getBlue(), expected.getBlue()) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual.toDisplayString (true) << " is not "
                                       << expected.toDisplayString (true);
}

TEST (BarSections, SectionOfAPressFollowsTheLayoutWidth)
{
    struct Case
    {
        int x, width, sections, expected;
    };
    // With 1280 and 5 sections each section is 256 wide, so 255 falls in section 0 and 256 in
    // section 1. Past the last full section, presses are held to the last index: x 1282 of 1283
    // gives 4. In a width of 3 split 5 ways, the hit-test section width is 1, so x 2 gives section
    // 2.
    const Case cases[] = {
        {0, 1280, 5, 0},    {255, 1280, 5, 0}, {256, 1280, 5, 1}, {1279, 1280, 5, 4},
        {1282, 1283, 5, 4}, {319, 1280, 4, 0}, {320, 1280, 4, 1}, {1279, 1280, 4, 3},
        {2, 3, 5, 2},       {4, 4, 5, 4},      {0, 0, 4, 0},      {3, 3, 4, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ (BarSections::sectionAt (c.x, c.width, c.sections), c.expected)
            << "x " << c.x << " width " << c.width << " sections " << c.sections;

    EXPECT_EQ (BarSections::sectionWidth (3, 5), 1);
    // Painting uses the plain quotient 3 / 5 = 0, while hit testing is held to at least 1.
    EXPECT_EQ (BarSections::paintSectionWidth (3, 5), 0);
    // Section 2 of five 256-pixel sections starts at x 512.
    EXPECT_EQ (BarSections::toggleBounds (2, 1280, 5), juce::Rectangle<int> (517, 4, 32, 32));
    // Section 3 of four 320-pixel sections starts at x 960.
    EXPECT_EQ (BarSections::bodyBounds (3, 1280, 4), juce::Rectangle<int> (960, 40, 320, 140));
    // An 8-pixel inset on every side. The 10-pixel width ends at 0 rather than going negative, and
    // the height goes from 140 to 124.
    EXPECT_EQ (BarSections::innerArea ({0, 40, 10, 140}), juce::Rectangle<int> (8, 48, 0, 124));
}

TEST (BarSections, CutsTakeWhatIsLeft)
{
    // These values fit (width - 6 × (n - 1)) / n rounded down, with 32 as the floor: (240 - 12) /
    // 3 = 76, (184 - 12) / 3 = 57, (240 - 6) / 2 = 117.
    EXPECT_EQ (BarSections::columnWidth (240, 3), 76);
    EXPECT_EQ (BarSections::columnWidth (184, 3), 57);
    EXPECT_EQ (BarSections::columnWidth (240, 2), 117);
    EXPECT_EQ (BarSections::columnWidth (0, 3), 32);

    auto row = juce::Rectangle<int> (0, 0, 40, 10);
    // Takes 32 of the 40 pixels and leaves 8. Passing true then takes everything left after a
    // 6-pixel gap, which is 2 pixels and empties the row.
    EXPECT_EQ (BarSections::takeColumn (row, 32, false).getWidth(), 32);
    EXPECT_EQ (BarSections::takeColumn (row, 32, true).getWidth(), 2);
    EXPECT_TRUE (row.isEmpty());

    const auto [top, bottom] = BarSections::splitRows ({8, 48, 240, 124});
    // 124 splits into two rows of 59 with a 6-pixel gap between them: 48 + 59 + 6 = 113. A row too
    // short to split gives rows of height 0.
    EXPECT_EQ (top, juce::Rectangle<int> (8, 48, 240, 59));
    EXPECT_EQ (bottom, juce::Rectangle<int> (8, 113, 240, 59));
    EXPECT_EQ (BarSections::splitRows ({0, 0, 5, 4}).first.getHeight(), 0);

    // A 22-pixel line is centred vertically: 60 + (112 - 22) / 2 = 105. An area shorter than 22 is
    // returned whole.
    EXPECT_EQ (BarSections::centredLine ({8, 60, 76, 112}), juce::Rectangle<int> (8, 105, 76, 22));
    EXPECT_EQ (BarSections::centredLine ({0, 0, 10, 15}), juce::Rectangle<int> (0, 0, 10, 15));
}

TEST (BarSections, KnobAndCaptionStyle)
{
    juce::Slider knob;
    BarSections::styleKnob (knob);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    const auto rotary = knob.getRotaryParameters();
    // The knob sweeps from 1.2π to 2.8π radians and stops at both ends.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.7699115f);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.796459f);
    EXPECT_TRUE (rotary.stopAtEnd);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (knob.isTextBoxEditable());
    EXPECT_EQ (knob.getTextBoxWidth(), 48);
    EXPECT_EQ (knob.getTextBoxHeight(), 12);

    juce::Label caption;
    BarSections::styleCaption (caption, "Rate", 11.0f, Palette::textSecondary);
    EXPECT_EQ (caption.getText(), "Rate");
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), Palette::textSecondary);
    EXPECT_EQ (caption.getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (caption.getFont().getHeight(), 11.0f);
}

TEST (BarSections, PaintsLampsCellsAndVeils)
{
    // The image is 400 wide with two toggles, so each section is 200 wide; the first toggle is on
    // and the second off.
    juce::Image image (juce::Image::ARGB, 400, 180, true);
    {
        juce::Graphics g (image);
        juce::ToggleButton one, two;
        one.setToggleState (true, juce::dontSendNotification);
        const BarSections::Toggles toggles{&one, &two};
        BarSections::paintBar (g, image.getBounds(), {"ONE", "TWO"}, toggles, {Palette::hot, 0.55f, true, true});
        BarSections::paintVeils (g, 400, toggles);
    }
    // On lamp: the knob sits near the pill's right end, the pill left of it is hot.
    EXPECT_TRUE (closeTo (image.getPixelAt (13, 20), Palette::hot));
    EXPECT_TRUE (closeTo (image.getPixelAt (28, 20), Palette::secondary));
    // Off lamp: knob at the left end, dark pill at the right.
    EXPECT_TRUE (closeTo (image.getPixelAt (200 + 13, 20), Palette::textDim));
    EXPECT_TRUE (closeTo (image.getPixelAt (200 + 29, 20), Palette::background.darker (0.4f)));
    // The on section's body is plain, the off section's is veiled.
    EXPECT_TRUE (closeTo (image.getPixelAt (100, 120), Palette::surfaceHi));
    // The veil blends the background at alpha 0.55 over the body colour.
    EXPECT_TRUE (
        closeTo (image.getPixelAt (300, 120), Palette::surfaceHi.overlaidWith (Palette::background.withAlpha (0.55f))));
    // The accent line along the top and the body divider between the sections.
    EXPECT_TRUE (closeTo (image.getPixelAt (300, 0), Palette::surface.overlaidWith (Palette::hot.withAlpha (0.55f))));
    // The divider at x 200 makes the first column of the second section differ from the last
    // column of the first.
    EXPECT_NE (image.getPixelAt (200, 100), image.getPixelAt (199, 100));
}

TEST (BarSections, TickRepaintsTheWholeBarOnlyAfterASwitch)
{
    juce::Component bar;
    bar.setSize (1280, 180);
    juce::ToggleButton one, two, three;
    const BarSections::Toggles toggles{&one, &two, &three};
    // Records what the previous call saw; `repaintTick` updates it on every call.
    juce::uint32 shown = 0;

    EXPECT_TRUE (BarSections::repaintTick (bar, toggles, shown).isEmpty()); // all dark: nothing moves

    two.setToggleState (true, juce::dontSendNotification);
    // Any change in which toggles are on repaints the whole bar.
    EXPECT_EQ (BarSections::repaintTick (bar, toggles, shown).getBounds(), bar.getLocalBounds());

    // The glow of the lit lamp only, with every pixel it can touch.
    const auto areas = BarSections::repaintTick (bar, toggles, shown);
    ASSERT_EQ (areas.getNumRectangles(), 1);
    const auto glow = juce::Rectangle<float> (426.0f + 6.0f - 4.0f, 20.0f - 7.5f - 4.0f, 38.0f, 23.0f);
    EXPECT_TRUE (areas.getRectangle (0).toFloat().contains (glow));
    // A width of at most 42 keeps the area tight around the 38-pixel glow.
    EXPECT_LE (areas.getRectangle (0).getWidth(), 42);

    two.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (BarSections::repaintTick (bar, toggles, shown).getBounds(), bar.getLocalBounds());
}

TEST (BarSections, TitlesShowOnlyInSectionsWiderThan49)
{
    // Bright title pixels in the header right of the lamp.
    const auto titlePixels = [] (int sectionWidth)
    {
        // Two sections, each `sectionWidth` wide. Only the first section's header is scanned,
        // right of column 40, where its title would be.
        juce::Image image (juce::Image::RGB, 2 * sectionWidth, 40, true);
        juce::Graphics g (image);
        juce::ToggleButton one, two;
        one.setToggleState (true, juce::dontSendNotification);
        BarSections::paintBar (g, image.getBounds(), {"REVERB", "DELAY"}, {&one, &two},
                               {Palette::hot, 0.55f, true, true});
        int bright = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 41; x < sectionWidth; ++x)
                bright += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return bright;
    };
    // A 49-pixel section shows no title at all, while at 60 a shortened title appears.
    EXPECT_EQ (titlePixels (49), 0);
    EXPECT_GT (titlePixels (60), 0); // cut short with an ellipsis
    EXPECT_GT (titlePixels (256), titlePixels (60));
}
} // namespace
