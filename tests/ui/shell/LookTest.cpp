/*
 * Checks the brand and label fonts, the embedded font resources, palette roles, and the
 * look-and-feel's geometry helpers with exact numbers. The helpers are pure functions of a
 * rectangle or range, so each case traces a size through to the measures drawn. The last test
 * checks which font the look-and-feel gives labels with and without a font set.
 */
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/shell/BrennikUi.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace vesk::ui;

// Each brand font helper returns one shared typeface per style whatever the height, and
// brandTypeface (true) hands out the same bold one.
TEST (Fonts, BrandFontsAreJetBrainsMonoAndShareOneTypefaceEach)
{
    const auto bold = displayFont (15.0f);
    const auto regular = monoFont (15.0f);
    EXPECT_EQ (bold.getTypefaceName(), "JetBrains Mono");
    EXPECT_EQ (bold.getTypefaceStyle(), "Bold");
    EXPECT_EQ (regular.getTypefaceName(), "JetBrains Mono");
    EXPECT_EQ (regular.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (bold.getHeight(), 15.0f);

    EXPECT_EQ (displayFont (20.0f).getTypefacePtr(), bold.getTypefacePtr());
    EXPECT_EQ (monoFont (9.0f).getTypefacePtr(), regular.getTypefacePtr());
    EXPECT_NE (bold.getTypefacePtr(), regular.getTypefacePtr());
    EXPECT_EQ (brandTypeface (true), bold.getTypefacePtr());
}

// Loading the brand fonts first must not change labelFont, which stays on the platform's default
// sans-serif.
TEST (Fonts, LabelFontIsTheDefaultSansSerifEvenAfterTheBrandFontsLoaded)
{
    displayFont (12.0f);
    monoFont (12.0f);
    const auto label = labelFont (13.0f);
    EXPECT_EQ (label.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (label.getHeight(), 13.0f);
    EXPECT_NE (label.getTypefacePtr()->getName(), "JetBrains Mono");
}

// Resources are looked up by their identifier, not their file name.
TEST (Fonts, EmbeddedResourcesAreFoundByNameOnly)
{
    int size = -1;
    const auto* bold = BinaryData::getNamedResource ("JetBrainsMonoBold_ttf", size);
    EXPECT_EQ (bold, BinaryData::JetBrainsMonoBold_ttf);
    EXPECT_EQ (size, BinaryData::JetBrainsMonoBold_ttfSize);
    const auto* regular = BinaryData::getNamedResource ("JetBrainsMonoRegular_ttf", size);
    EXPECT_EQ (regular, BinaryData::JetBrainsMonoRegular_ttf);
    EXPECT_EQ (size, BinaryData::JetBrainsMonoRegular_ttfSize);
    EXPECT_NE (BinaryData::JetBrainsMonoBold_ttfSize, BinaryData::JetBrainsMonoRegular_ttfSize);

    // An empty or unknown name gives nullptr and sets size to 0; size starts at -1 to show the
    // call wrote it.
    for (const char* missing : {"", "JetBrainsMonoBold.ttf"})
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (missing, size), nullptr) << missing;
        EXPECT_EQ (size, 0) << missing;
    }

    // namedResourceList starts with the regular face, and the original file name maps back from
    // the identifier.
    EXPECT_STREQ (BinaryData::namedResourceList[0], "JetBrainsMonoRegular_ttf");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("JetBrainsMonoRegular_ttf"),
                  "JetBrainsMonoRegular.ttf");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("Nothing_ttf"), nullptr);
}

// Two roles may share a colour value yet stay separate members, as keyDown and primary compare
// equal at different addresses.
TEST (Palette, RolesWithEqualValuesStaySeparateMembers)
{
    EXPECT_EQ (Palette::background.getARGB(), 0xff141414u);
    EXPECT_EQ (Palette::waveDark.getARGB(), 0xff200810u);
    EXPECT_EQ (Palette::secondary, Palette::textPrimary);
    EXPECT_EQ (Palette::keyDown, Palette::primary);
    EXPECT_NE (&Palette::keyDown, &Palette::primary);
}

// For a 40×20 box the track is 18×12 at (2, 4) with an 8 px knob inset by 2; on moves the knob to
// 20 − 2 − 8 = 10.
TEST (LookGeometry, ToggleSwitch)
{
    const auto wide = toggleLayout ({0, 0, 40, 20}, false);
    ASSERT_TRUE (wide.drawn);
    EXPECT_EQ (wide.track, juce::Rectangle<float> (2, 4, 18, 12));
    EXPECT_EQ (wide.knob, juce::Rectangle<float> (4, 6, 8, 8));
    EXPECT_EQ (wide.textArea, juce::Rectangle<float> (28, 2, 10, 16));
    EXPECT_TRUE (wide.drawsText);
    EXPECT_EQ (toggleLayout ({0, 0, 40, 20}, true).knob, juce::Rectangle<float> (10, 6, 8, 8));

    EXPECT_FALSE (toggleLayout ({0, 0, 20, 12}, false).drawn) << "track height 4 is below 8";
}

// In every case the radius is min(w, h) / 2 − 4 (19 gives 5.5, 60 gives 26); 5.5 is not drawn
// while 6 is, and only the 60 px knob draws a body.
TEST (LookGeometry, KnobMeasures)
{
    struct Case
    {
        int w, h;
        float r;
        bool drawn, body;
    };
    for (const auto& c : {Case{20, 20, 6.0f, true, false}, Case{19, 30, 5.5f, false, false},
                          Case{24, 24, 8.0f, true, false}, Case{60, 60, 26.0f, true, true}})
    {
        const auto k = knobLayout (0, 0, c.w, c.h);
        EXPECT_FLOAT_EQ (k.radius, c.r) << c.w << "x" << c.h;
        EXPECT_EQ (k.drawn, c.drawn) << c.w << "x" << c.h;
        EXPECT_EQ (k.drawsBody, c.body) << c.w << "x" << c.h;
    }
    // The pointer is 2.5 px wide at 24 px and 4 px at 88 px; the dot radius is 1.75 at 24 px.
    EXPECT_FLOAT_EQ (knobLayout (0, 0, 24, 24).pointerWidth, 2.5f);
    EXPECT_FLOAT_EQ (knobLayout (0, 0, 24, 24).dotRadius, 1.75f);
    EXPECT_FLOAT_EQ (knobLayout (0, 0, 88, 88).pointerWidth, 4.0f);
}

TEST (LookGeometry, TickCountsAndBipolarRanges)
{
    // One tick per step for 4 and 17 values; 128 values or a zero step fall back to 11 ticks.
    EXPECT_EQ (knobTickCount (0, 3, 1), 4);
    EXPECT_EQ (knobTickCount (0, 127, 1), 11);
    EXPECT_EQ (knobTickCount (0, 1, 0), 11);
    EXPECT_EQ (knobTickCount (0, 16, 1), 17);

    EXPECT_TRUE (isBipolarRange (-12, 12));
    // A minimum just below zero does not make a range bipolar; -12 to 12 does.
    EXPECT_FALSE (isBipolarRange (-0.0005, 1));
    EXPECT_FALSE (isBipolarRange (0, 1));

    const auto pi = juce::MathConstants<float>::pi;
    // The span 1.2π to 2.8π puts value 0.25 at 1.2π + 0.25 × 1.6π = 1.6π; bipolar arcs run from
    // the centre at 2.0π to it, unipolar ones from the start.
    const auto bipolar = valueArcAngles (1.2f * pi, 2.8f * pi, 0.25f, true);
    EXPECT_FLOAT_EQ (bipolar.getStart(), 1.6f * pi);
    EXPECT_FLOAT_EQ (bipolar.getEnd(), 2.0f * pi);
    const auto unipolar = valueArcAngles (1.2f * pi, 2.8f * pi, 0.25f, false);
    EXPECT_FLOAT_EQ (unipolar.getStart(), 1.2f * pi);
    EXPECT_FLOAT_EQ (unipolar.getEnd(), 1.6f * pi);
}

TEST (LookGeometry, TooltipGrowsByItsPadding)
{
    // The tooltip grows 4 px left and right and 2 px top and bottom: 100 − 4 = 96, 60 + 8 = 68, 50
    // − 2 = 48, 20 + 4 = 24.
    EXPECT_EQ (grownTooltipBounds ({100, 50, 60, 20}), juce::Rectangle<int> (96, 48, 68, 24));
}

TEST (LookAndFeel, LabelsKeepTheFontTheyWereGivenAndOthersUseTheLabelFont)
{
    BrennikLookAndFeel look;
    juce::Label plain;
    // A label with no font of its own gets the 13 px label font.
    const auto font = look.getLabelFont (plain);
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    EXPECT_EQ (font.getTypefaceName(), labelFont (13.0f).getTypefaceName());

    struct Case
    {
        const char* name;
        juce::Font given;
    };
    const Case cases[] = {{"update dialog title", displayFont (20.0f)},
                          {"version line", monoFont (12.0f)},
                          {"small caption", labelFont (11.0f)},
                          {"body", labelFont (14.0f)}};
    // A label given a font keeps its height, typeface and boldness, whichever helper made it.
    for (const auto& c : cases)
    {
        juce::Label label;
        label.setFont (c.given);
        const auto shown = look.getLabelFont (label);
        EXPECT_FLOAT_EQ (shown.getHeight(), c.given.getHeight()) << c.name;
        EXPECT_EQ (shown.getTypefaceName(), c.given.getTypefaceName()) << c.name;
        EXPECT_EQ (shown.isBold(), c.given.isBold()) << c.name;
    }
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 13.0f);
    EXPECT_EQ (look.findColour (juce::TextButton::buttonOnColourId), Palette::primaryDim);
}
