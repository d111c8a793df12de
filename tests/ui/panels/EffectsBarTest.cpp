/*
 * Tests the effects bar: five equal sections, each with a lamp toggle in its header over a body of
 * knobs, boxes and toggles. The fixture builds a processor with a bar on its parameters and finds
 * controls by tooltip. The tests check layout at several widths, and which header press flips
 * which enable parameter, and when. They also check that presses and drags make one host gesture
 * each, that boxes follow the parameter choices, and that enabling a section lights its lamp and
 * lifts the veil over its body.
 */
#include "ui/panels/BarTestSupport.h"

#include "ui/shell/BrennikUi.h"

namespace
{
using namespace bartest;
using vesk::EffectsBarComponent;
using vesk::ui::Palette;
using Rect = juce::Rectangle<int>;

struct EffectsBarFixture : testing::Test
{
    BrennikProcessor processor;
    EffectsBarComponent bar{processor.apvts};

    // Lookups go by tooltip, so changing a tooltip in the bar breaks these tests just as a layout
    // change would.
    juce::Slider& knob (const char* tooltip) { return childWithTooltip<juce::Slider> (bar, tooltip); }
    juce::ComboBox& box (const char* tooltip) { return childWithTooltip<juce::ComboBox> (bar, tooltip); }
    juce::ToggleButton& toggle (const char* tooltip) { return childWithTooltip<juce::ToggleButton> (bar, tooltip); }
};

TEST_F (EffectsBarFixture, FullSizeLayout)
{
    bar.setSize (1280, 180);
    // At 1280 each section is 256 wide. Its inner width of 256 - 16 = 240 gives three 76 px
    // columns 6 px apart, at 8, 90 and 172, or two 117 px columns at 8 and 131 for reverb. Entries
    // give the section index and bounds within that section, with captions in the 12 px above.
    expectPlaces (bar, 256,
                  {
                      {"Bit depth reduction (lower = crunchier)", 0, {8, 60, 76, 112}, {8, 48, 76, 12}},
                      {"Sample rate reduction factor", 0, {90, 60, 76, 112}, {90, 48, 76, 12}},
                      {"BitCrush dry/wet mix", 0, {172, 60, 76, 112}, {172, 48, 76, 12}},
                      {"Filter type: Low-pass, Band-pass, High-pass", 1, {8, 105, 76, 22}, {8, 48, 76, 12}},
                      {"Filter cutoff frequency", 1, {90, 60, 76, 112}, {90, 48, 76, 12}},
                      {"Filter resonance (peak at cutoff)", 1, {172, 60, 76, 112}, {172, 48, 76, 12}},
                      {"Chorus modulation rate", 2, {8, 60, 76, 112}, {8, 48, 76, 12}},
                      {"Chorus modulation depth", 2, {90, 60, 76, 112}, {90, 48, 76, 12}},
                      {"Chorus dry/wet mix", 2, {172, 60, 76, 112}, {172, 48, 76, 12}},
                      {"Delay time in milliseconds", 3, {8, 60, 76, 84}, {8, 48, 76, 12}},
                      {"Delay feedback (echo repeats)", 3, {90, 60, 76, 84}, {90, 48, 76, 12}},
                      {"Delay dry/wet mix", 3, {172, 60, 76, 84}, {172, 48, 76, 12}},
                      {"Sync delay time to host tempo", 3, {8, 150, 60, 22}, {}},
                      {"Delay tempo sync note division", 3, {74, 150, 174, 22}, {}},
                      {"Reverb room size", 4, {8, 60, 117, 47}, {8, 48, 117, 12}},
                      {"Reverb high-frequency damping", 4, {131, 60, 117, 47}, {131, 48, 117, 12}},
                      {"Reverb stereo width", 4, {8, 125, 117, 47}, {8, 113, 117, 12}},
                      {"Reverb dry/wet mix", 4, {131, 125, 117, 47}, {131, 113, 117, 12}},
                  });

    const char* toggles[] = {"Enable BitCrush", "Enable Filter", "Enable Chorus", "Enable Delay", "Enable Reverb"};
    for (int i = 0; i < 5; ++i)
    {
        auto& t = toggle (toggles[i]);
        // Each lamp toggle is a 32 px square, 5 px into its section: at 5, 261, 517, 773 and 1029.
        EXPECT_EQ (t.getBounds(), Rect (i * 256 + 5, 4, 32, 32));
        EXPECT_EQ (t.getTitle(), toggles[i]);
        EXPECT_TRUE (t.getWantsKeyboardFocus());
        EXPECT_TRUE (t.getClickingTogglesState());
        EXPECT_TRUE (t.getButtonText().isEmpty());
    }
    EXPECT_EQ (captionOf (bar, box ("Filter type: Low-pass, Band-pass, High-pass")).getText(), "Type");
    EXPECT_EQ (captionOf (bar, knob ("Delay feedback (echo repeats)")).getText(), "Fdbk");
    EXPECT_EQ (toggle ("Sync delay time to host tempo").getButtonText(), "Sync");
    EXPECT_EQ (vesk::BarTestAccess::timerInterval (bar), 66);
}

TEST_F (EffectsBarFixture, NarrowerWidthsShrinkTheColumns)
{
    bar.setSize (1000, 180);
    // At 1000 each section is 200 wide, with an inner width of 184, and (184 - 12) / 3 = 57 gives
    // columns at 8, 71 and 134.
    EXPECT_EQ (knob ("Bit depth reduction (lower = crunchier)").getBounds(), Rect (8, 60, 57, 112));
    EXPECT_EQ (knob ("Sample rate reduction factor").getBounds(), Rect (71, 60, 57, 112));
    EXPECT_EQ (knob ("BitCrush dry/wet mix").getBounds(), Rect (134, 60, 57, 112));
    EXPECT_EQ (knob ("Filter resonance (peak at cutoff)").getBounds(), Rect (334, 60, 58, 112));

    // Narrower than one pixel per section: every section is 1 wide, bodies have no inner width.
    bar.setSize (3, 180);
    // At width 3 each of the five sections is 1 px wide, so reverb starts at 4 and its toggle at 4
    // + 5 = 9.
    EXPECT_EQ (toggle ("Enable Reverb").getBounds(), Rect (9, 4, 32, 32));
    EXPECT_EQ (knob ("Reverb dry/wet mix").getWidth(), 0);
    EXPECT_EQ (box ("Delay tempo sync note division").getWidth(), 0);
}

TEST_F (EffectsBarFixture, HeaderPressesFlipExactlyTheirSection)
{
    struct Press
    {
        int width;
        juce::Point<int> at;
        const char* flipped; // nullptr: nothing changes
        bool onRelease;
    };
    // Point 272 is 16 px into the filter section, on its lamp (261 to 292), so the toggle flips
    // itself on release. Point 100 is past the bitcrush lamp, where the section flips on press.
    // Row 39 is header and row 40 is body, and x 515 is 3 px into chorus, inside the body margin.
    // At width 3, x 2 falls in section 2, chorus.
    const Press presses[] = {
        {1280, {100, 20}, "bcEnabled", false},  // beside the lamp: on the press
        {1280, {272, 20}, "fltEnabled", true},  // on the lamp: the toggle flips on release
        {1280, {600, 39}, "chEnabled", false},  // last header row
        {1280, {515, 100}, nullptr, false},     // body margin
        {1280, {700, 40}, nullptr, false},      // first body row
        {1280, {1279, 0}, "rvEnabled", false},  // top-right corner
        {1283, {1281, 20}, "rvEnabled", false}, // right of the last section
        {3, {2, 1}, "chEnabled", false},        // narrower than the section count
        {3, {0, 1}, "bcEnabled", false},
    };
    for (const auto& p : presses)
    {
        DesktopWindow window (bar, p.width, 180);
        const auto before = parameterValues (processor);
        window.press (p.at);
        const auto afterPress = changedParameters (before, parameterValues (processor));
        window.release (p.at);
        const auto afterRelease = changedParameters (before, parameterValues (processor));

        const juce::StringArray expected = p.flipped != nullptr ? juce::StringArray (p.flipped) : juce::StringArray();
        EXPECT_EQ (afterRelease, expected) << p.at.toString() << " width " << p.width;
        EXPECT_EQ (afterPress, p.onRelease ? juce::StringArray() : expected) << p.at.toString();
        // Putting the flipped parameter back to off makes every press start from the same state.
        if (p.flipped != nullptr)
            setParameter (processor, p.flipped, 0.0f);
    }
}

TEST_F (EffectsBarFixture, HeaderPressIsOneGestureAndTwoPressesFlipTwice)
{
    DesktopWindow window (bar, 1280, 180);
    GestureCounter gestures (*processor.apvts.getParameter ("dlEnabled"));
    // Point 850 is 82 px into the delay section (768 to 1023), beside its lamp, so the press flips
    // dlEnabled on press.
    window.click ({850, 20});
    EXPECT_EQ (plainValue (processor, "dlEnabled"), 1.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (gestures.changesOutsideGesture, 0);
    window.click ({850, 20});
    EXPECT_EQ (plainValue (processor, "dlEnabled"), 0.0f);
}

TEST_F (EffectsBarFixture, KnobDragIsOneGestureAndWorksUnderTheVeil)
{
    // The filter starts disabled, so its body is veiled, yet the drag must still reach the cutoff
    // knob.
    ASSERT_EQ (plainValue (processor, "fltEnabled"), 0.0f);
    DesktopWindow window (bar, 1280, 180);
    GestureCounter gestures (*processor.apvts.getParameter ("fltCutoff"));
    const auto cutoffBefore = plainValue (processor, "fltCutoff");
    const auto before = parameterValues (processor);

    // Dragging 40 px down lowers the cutoff. Only fltCutoff may change, through several changes
    // inside one gesture.
    window.dragBy (knob ("Filter cutoff frequency").getBounds().getCentre(), {0, 40});

    EXPECT_LT (plainValue (processor, "fltCutoff"), cutoffBefore);
    EXPECT_EQ (changedParameters (before, parameterValues (processor)), juce::StringArray ("fltCutoff"));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_GT (gestures.changes, 1);
    EXPECT_EQ (gestures.changesOutsideGesture, 0);
}

TEST_F (EffectsBarFixture, BoxesListTheParameterChoices)
{
    expectBoxesListChoices (bar, processor,
                            {
                                {"fltType", "Filter type: Low-pass, Band-pass, High-pass"},
                                {"dlSyncDiv", "Delay tempo sync note division"},
                            });

    auto& division = box ("Delay tempo sync note division");
    // Item ids are the choice index plus one, so id 8 gives plain value 7, and value 0 shows the
    // first choice, "1/1".
    division.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (plainValue (processor, "dlSyncDiv"), 7.0f);
    setParameter (processor, "dlSyncDiv", 0.0f);
    EXPECT_EQ (division.getText(), "1/1");

    // Sync disables nothing.
    setParameter (processor, "dlSyncEnabled", 1.0f);
    EXPECT_TRUE (toggle ("Sync delay time to host tempo").getToggleState());
    EXPECT_TRUE (knob ("Delay time in milliseconds").isEnabled());
    EXPECT_TRUE (division.isEnabled());
}

TEST_F (EffectsBarFixture, HostChangesReachLampsAndVeils)
{
    bar.setSize (1280, 180);
    // A veiled body is surfaceHi under background at 55 % alpha. bodyMargin is 3 px into section 0
    // below the header, and lampPill lies inside the bitcrush lamp.
    const auto veiled = Palette::surfaceHi.overlaidWith (Palette::background.withAlpha (0.55f));
    const juce::Point<int> lampPill (13, 20), bodyMargin (3, 100);

    auto image = bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_TRUE (colourNear (image.getPixelAt (bodyMargin.x, bodyMargin.y), veiled));
    EXPECT_FALSE (colourNear (image.getPixelAt (lampPill.x, lampPill.y), Palette::hot));

    setParameter (processor, "bcEnabled", 1.0f);
    // The bar ticks once between the host change and the second snapshot, and only then are lamp
    // and veil checked.
    vesk::BarTestAccess::tick (bar);
    image = bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_TRUE (colourNear (image.getPixelAt (bodyMargin.x, bodyMargin.y), Palette::surfaceHi));
    EXPECT_TRUE (colourNear (image.getPixelAt (lampPill.x, lampPill.y), Palette::hot));
    // The neighbouring section stays veiled.
    EXPECT_TRUE (colourNear (image.getPixelAt (256 + 3, 100), veiled));
}
} // namespace
