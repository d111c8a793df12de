/*
 * Checks the modern panel's layout at several sizes and the envelope editor drawn inside it. The
 * envelope editor places four handles from the mod envelope parameters, finds handles under the
 * pointer, turns drags into clamped parameter values inside one host gesture and tracks hover.
 * Glyph clicks step the oscillator waveforms. Host-side parameter changes must repaint to the same
 * pixels a freshly built panel draws. Each test gets a new processor, a panel bound to its
 * parameter tree and an access helper on that panel, sized to 1280 by 416 before the test body
 * runs.
 */
#include "ui/panels/BarTestSupport.h"
#include "ui/panels/PanelTestAccess.h"

#include "processor/BrennikProcessor.h"
#include "ui/panels/ModernPanelComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using vesk::ModernPanelComponent;
using vesk::ModernPanelTestAccess;

using bartest::DesktopWindow;
using bartest::GestureCounter;
using uitest::setParameter;

// Reads the parameter's atomic raw value, which is in plain units (seconds, sustain level, choice
// index) rather than normalised, so expectations such as 4.0 for modAttack compare directly.
float plainValue (BrennikProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// Members are built in declaration order: the processor first, then the panel on its parameter
// tree, then the access helper on the panel. Reordering them would hand a constructor an object
// that does not exist yet.
class ModernPanel : public ::testing::Test
{
protected:
    BrennikProcessor processor;
    ModernPanelComponent panel{processor.apvts};
    ModernPanelTestAccess access{panel};

    // 1280 by 416 is the size whose exact bounds the first layout test lists, and every other test
    // starts from it.
    void SetUp() override { panel.setSize (1280, 416); }
    // Dispatches queued messages while the panel and processor still exist, so nothing posted
    // during a test runs after they are destroyed.
    void TearDown() override { uitest::pumpMessages(); }

    // Gives attack, decay and release one shared time and sets sustain on its own, so handle
    // positions are easy to derive.
    void setAllEnvelope (float time, float sustain)
    {
        setParameter (processor, "modAttack", time);
        setParameter (processor, "modDecay", time);
        setParameter (processor, "modRelease", time);
        setParameter (processor, "modSustain", sustain);
    }
};

// One expected bounds entry: the name the access helper knows the child by, and its rectangle in
// panel coordinates.
struct Bound
{
    const char* name;
    juce::Rectangle<int> rect;
};

// Checks every entry rather than stopping at the first mismatch. The width is used only to label
// failures.
void expectBounds (ModernPanelTestAccess& access, int width, const std::vector<Bound>& table)
{
    for (const auto& b : table)
        EXPECT_EQ (access.bounds (b.name), b.rect) << b.name << " at width " << width;
}

TEST_F (ModernPanel, LaysOutTheDesignSizeExample)
{
    // At 1280 the divider between the two oscillator groups sits at 491, and OSC B's switch starts
    // 84 px to the right of it, at 575.
    EXPECT_EQ (access.oscDividerX(), 491);
    expectBounds (access, 1280,
                  {
                      {"switch A", {74, 39, 54, 28}},
                      {"box A", {136, 40, 180, 26}},
                      {"box A caption", {136, 70, 180, 15}},
                      {"glyph A", {328, 39, 108, 47}},
                      {"switch B", {575, 39, 54, 28}},
                      {"box B", {637, 40, 180, 26}},
                      {"box B caption", {637, 70, 180, 15}},
                      {"glyph B", {829, 39, 108, 47}},
                      {"level", {957, 29, 38, 53}},
                      {"level caption", {951, 82, 50, 15}},
                      {"semi", {1007, 29, 38, 53}},
                      {"x-mod", {1065, 40, 60, 26}},
                      {"x-mod caption", {1065, 70, 60, 15}},
                      {"amount", {1137, 29, 38, 53}},
                      {"amount caption", {1125, 82, 62, 15}},
                      {"type", {95, 143, 70, 26}},
                      {"type caption", {95, 173, 70, 15}},
                      {"cutoff", {203, 132, 113, 53}},
                      {"cutoff caption", {203, 185, 113, 15}},
                      {"reso", {316, 132, 113, 53}},
                      {"drive", {429, 132, 113, 53}},
                      {"env amt", {542, 132, 113, 53}},
                      {"keytrack", {655, 132, 113, 53}},
                      {"filter attack", {768, 132, 113, 53}},
                      {"filter decay", {881, 132, 113, 53}},
                      {"filter sustain", {994, 132, 113, 53}},
                      {"filter release", {1107, 132, 113, 53}},
                      {"env area", {20, 237, 520, 64}},
                      {"attack", {597, 235, 151, 53}},
                      {"attack caption", {597, 288, 151, 15}},
                      {"decay", {748, 235, 151, 53}},
                      {"sustain", {899, 235, 151, 53}},
                      {"release", {1050, 235, 151, 53}},
                      {"voices", {79, 338, 155, 53}},
                      {"volume", {234, 338, 155, 53}},
                      {"unison", {389, 338, 155, 53}},
                      {"detune", {544, 338, 155, 53}},
                      {"porta", {757, 343, 84, 28}},
                      {"time", {847, 338, 155, 53}},
                      {"vel", {1002, 338, 155, 53}},
                      {"vel caption", {1002, 391, 155, 15}},
                  });
    // Value boxes: the oscillator knobs keep K, column knobs take their column.
    EXPECT_EQ (access.valueBoxWidth ("level"), 38);
    EXPECT_EQ (access.valueBoxWidth ("cutoff"), 113);
    EXPECT_EQ (access.valueBoxWidth ("voices"), 155);
}

TEST_F (ModernPanel, LaysOutNarrowerPanels)
{
    // In the tables below, the nine filter columns abut: each x is the previous x plus the shared
    // width. At 1280 that is 203, 316, 429 and so on with width 113, and the width shrinks to 93
    // here and 78 at 900.
    panel.setSize (1066, 416);
    EXPECT_EQ (access.oscDividerX(), 409);
    expectBounds (access, 1066,
                  {
                      {"switch A", {48, 39, 54, 28}},
                      {"box A", {110, 40, 150, 26}},
                      {"box A caption", {110, 70, 150, 15}},
                      {"glyph A", {272, 39, 108, 47}},
                      {"switch B", {442, 39, 54, 28}},
                      {"box B", {504, 40, 150, 26}},
                      {"box B caption", {504, 70, 150, 15}},
                      {"glyph B", {666, 39, 108, 47}},
                      {"level", {794, 29, 38, 53}},
                      {"level caption", {788, 82, 50, 15}},
                      {"semi", {844, 29, 38, 53}},
                      {"x-mod", {902, 40, 60, 26}},
                      {"x-mod caption", {902, 70, 60, 15}},
                      {"amount", {974, 29, 38, 53}},
                      {"amount caption", {962, 82, 62, 15}},
                      {"type", {75, 143, 70, 26}},
                      {"type caption", {75, 173, 70, 15}},
                      {"cutoff", {173, 132, 93, 53}},
                      {"cutoff caption", {173, 185, 93, 15}},
                      {"reso", {266, 132, 93, 53}},
                      {"drive", {359, 132, 93, 53}},
                      {"env amt", {452, 132, 93, 53}},
                      {"filter release", {917, 132, 93, 53}},
                      {"env area", {20, 237, 430, 64}},
                      {"attack", {494, 235, 126, 53}},
                      {"attack caption", {494, 288, 126, 15}},
                      {"release", {872, 235, 126, 53}},
                      {"voices", {66, 338, 129, 53}},
                      {"volume", {195, 338, 129, 53}},
                      {"unison", {324, 338, 129, 53}},
                      {"detune", {453, 338, 129, 53}},
                      {"porta", {627, 343, 84, 28}},
                      {"time", {717, 338, 129, 53}},
                      {"vel", {846, 338, 129, 53}},
                      {"vel caption", {846, 391, 129, 15}},
                  });

    // Too narrow for the OSC B group: it starts at its area's left edge and runs past the panel.
    panel.setSize (900, 416);
    // Here the divider and OSC B's switch both sit at 346, so the group starts right at its area's
    // left edge instead of being offset.
    EXPECT_EQ (access.oscDividerX(), 346);
    expectBounds (access, 900,
                  {
                      {"switch A", {20, 39, 54, 28}},
                      {"box A", {82, 40, 150, 26}},
                      {"box A caption", {82, 70, 150, 15}},
                      {"glyph A", {244, 39, 108, 47}},
                      {"switch B", {346, 39, 54, 28}},
                      {"box B", {408, 40, 150, 26}},
                      {"box B caption", {408, 70, 150, 15}},
                      {"glyph B", {570, 39, 108, 47}},
                      {"level", {698, 29, 38, 53}},
                      {"level caption", {692, 82, 50, 15}},
                      {"semi", {748, 29, 38, 53}},
                      {"x-mod", {806, 40, 60, 26}},
                      {"x-mod caption", {806, 70, 60, 15}},
                      {"amount", {878, 29, 38, 53}},
                      {"amount caption", {866, 82, 62, 15}},
                      {"type", {60, 143, 70, 26}},
                      {"type caption", {60, 173, 70, 15}},
                      {"cutoff", {150, 132, 78, 53}},
                      {"cutoff caption", {150, 185, 78, 15}},
                      {"reso", {228, 132, 78, 53}},
                      {"drive", {306, 132, 78, 53}},
                      {"env amt", {384, 132, 78, 53}},
                      {"filter release", {774, 132, 78, 53}},
                      {"env area", {20, 237, 361, 64}},
                      {"attack", {416, 235, 107, 53}},
                      {"attack caption", {416, 288, 107, 15}},
                      {"release", {737, 235, 107, 53}},
                      {"voices", {55, 338, 108, 53}},
                      {"volume", {163, 338, 108, 53}},
                      {"unison", {271, 338, 108, 53}},
                      {"detune", {379, 338, 108, 53}},
                      {"porta", {522, 343, 84, 28}},
                      {"time", {612, 338, 108, 53}},
                      {"vel", {720, 338, 108, 53}},
                      {"vel caption", {720, 391, 108, 15}},
                  });
    // 878 + 38 = 916, past the 900-pixel panel width: the overflowing group keeps its sizes and is
    // neither shrunk nor clipped.
    EXPECT_EQ (access.bounds ("amount").getRight(), 916);
}

TEST_F (ModernPanel, BoxAndSwitchHeightsFollowThePanelHeight)
{
    panel.setSize (1280, 376); // knobs stay at their smallest, 28 (and a 15-pixel value box)
    EXPECT_EQ (access.bounds ("voices").getHeight(), 43);
    panel.setSize (1280, 380);
    // Four more pixels of panel height give the knob row one more pixel, 44.
    EXPECT_EQ (access.bounds ("voices").getHeight(), 44);
    panel.setSize (1280, 575);
    // At 575 the boxes and switches are still at their smallest heights, 26 and 28.
    EXPECT_EQ (access.bounds ("box A").getHeight(), 26);
    EXPECT_EQ (access.bounds ("switch A").getHeight(), 28);
    panel.setSize (1280, 620); // K 89: boxes K / 3, switches as high
    EXPECT_EQ (access.bounds ("box A").getHeight(), 29);
    EXPECT_EQ (access.bounds ("switch A").getHeight(), 29);
    panel.setSize (1280, 980); // K 108: boxes capped at 34
    EXPECT_EQ (access.bounds ("box A").getHeight(), 34);
    EXPECT_EQ (access.bounds ("switch A").getHeight(), 34);
}

//==============================================================================
void expectHandles (ModernPanelComponent& panel, const std::vector<juce::Point<float>>& expected)
{
    // Computes the handles once per call, so every point compared comes from the same parameter
    // state. Only as many points as are expected are compared.
    const auto handles = panel.computeEnvHandles();
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR (handles.points[i].x, expected[i].x, 0.01f) << "handle " << i;
        EXPECT_NEAR (handles.points[i].y, expected[i].y, 0.01f) << "handle " << i;
    }
}

TEST_F (ModernPanel, EnvelopeHandlesFollowTheParameters)
{
    const auto handles = panel.computeEnvHandles();
    // The plot is the env area (20, 237, 520, 64) inset by 12 px left and right and 10 px top and
    // bottom. Level 1 is at y 247 and level 0 is on the baseline at 247 + 44 = 291.
    EXPECT_EQ (handles.plot, juce::Rectangle<float> (32.0f, 247.0f, 496.0f, 44.0f));
    expectHandles (panel, {{43.05f, 247.0f}, {77.03f, 247.0f}, {188.63f, 247.0f}, {222.61f, 291.0f}});

    // With the shortest time, each timed segment is 3 px wide: 32 → 35 → 38. The sustain segment
    // 38 → 149.6 keeps the same 111.6 px it has at every setting.
    setAllEnvelope (0.001f, 0.0f);
    expectHandles (panel, {{35.0f, 247.0f}, {38.0f, 291.0f}, {149.6f, 291.0f}, {152.6f, 291.0f}});

    // With the longest time, each timed segment spans 124 px, a quarter of the 496-pixel plot: 32
    // + 124 = 156, 156 + 124 = 280, then 111.6 px of sustain to 391.6, and 124 more to 515.6.
    setAllEnvelope (4.0f, 1.0f);
    expectHandles (panel, {{156.0f, 247.0f}, {280.0f, 247.0f}, {391.6f, 247.0f}, {515.6f, 291.0f}});
}

TEST_F (ModernPanel, EnvelopeHitTest)
{
    setAllEnvelope (0.001f, 1.0f); // handles 0 (35, 247) and 1 (38, 247), 3 px apart
    struct Case
    {
        juce::Point<float> position;
        int handle;
    };
    // The reach is strictly under 9 px. At 36.6 the pointer is 1.4 px from handle 1 and 1.6 px
    // from handle 0, so the nearer handle wins.
    const Case cases[] = {
        {{35.0f, 255.9f}, 0},  // 8.9 px below handle 0
        {{35.0f, 256.0f}, -1}, // exactly 9 px: out of reach
        {{29.0f, 247.0f}, 0},  // 6 px left of handle 0
        {{36.5f, 247.0f}, 0},  // equally far from handles 0 and 1: the lower index wins
        {{36.6f, 247.0f}, 1},  {{300.0f, 270.0f}, -1},
    };
    // The pointer's position is printed with each failure so a broken case can be found in the
    // table.
    for (const auto& c : cases)
        EXPECT_EQ (panel.hitTestEnvHandle (c.position), c.handle) << c.position.toString();

    // Before the first layout the editor has no area and hits nothing.
    ModernPanelComponent unplaced (processor.apvts);
    // This panel is never sized, so even the origin lies outside its envelope area.
    EXPECT_EQ (unplaced.hitTestEnvHandle ({0.0f, 0.0f}), -1);
    EXPECT_EQ (unplaced.hitTestEnvHandle ({15.0f, 10.0f}), -1);
}

TEST_F (ModernPanel, EnvelopeHitMarginReachesFourPixelsOutside)
{
    // At this height the editor is 4 px high and its handles lie 6 px below it.
    panel.setSize (1280, 176);
    // At 176 px of height the env area keeps its x and width but shrinks to 4 px. Its bottom is at
    // 121, and the plot's baseline handle falls 6 px lower, at 127.
    ASSERT_EQ (access.bounds ("env area"), juce::Rectangle<int> (20, 117, 520, 4));
    setAllEnvelope (0.001f, 1.0f);
    ASSERT_EQ (panel.computeEnvHandles().points[0], juce::Point<float> (35.0f, 127.0f));

    // A hit needs two things: the pointer must lie less than 4 px outside the area, and it must be
    // within the 9-pixel reach. At 124.9 the pointer is 2.1 px from the handle, so both hold.
    EXPECT_EQ (panel.hitTestEnvHandle ({35.0f, 124.9f}), 0);  // 3.9 px below the area
    EXPECT_EQ (panel.hitTestEnvHandle ({35.0f, 125.0f}), -1); // 4 px below: outside the margin
    // y 113 is exactly 4 px above the area's top at 117, and 14 px from the handle, which is
    // beyond the reach.
    EXPECT_EQ (panel.hitTestEnvHandle ({35.0f, 113.0f}), -1); // inside the margin, 14 px away
}

TEST_F (ModernPanel, EnvelopeDragIsOneGestureWithEveryValueInside)
{
    // A real desktop window routes presses, drags and releases through the panel's mouse handlers,
    // unlike calling those handlers directly.
    DesktopWindow window (panel, 1280, 416);
    GestureCounter gestures (*processor.apvts.getParameter ("modAttack"));
    const auto before = bartest::parameterValues (processor);

    // Rounding the handle point to whole pixels keeps the press within reach, since the pointer
    // can only sit on integer positions.
    window.press (panel.computeEnvHandles().points[0].roundToInt());
    EXPECT_EQ (access.dragHandle(), 0);
    for (int x : {60, 90, 120, 156})
        window.drag ({x, 200}); // vertical movement is ignored
    window.release ({156, 200});
    EXPECT_EQ (access.dragHandle(), -1);
    uitest::pumpMessages(); // nothing may still be on its way

    // Four drag moves give four value changes, all bracketed by a single begin and end, so a host
    // records the whole drag as one undoable edit.
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (gestures.changes, 4);
    EXPECT_EQ (gestures.changesOutsideGesture, 0);
    EXPECT_FLOAT_EQ (plainValue (processor, "modAttack"), 4.0f);
    // Comparing every parameter before and after proves the drag touched modAttack alone.
    EXPECT_EQ (bartest::changedParameters (before, bartest::parameterValues (processor)),
               juce::StringArray ("modAttack"));
}

TEST_F (ModernPanel, ClosingMidDragEndsTheGesture)
{
    GestureCounter gestures (*processor.apvts.getParameter ("modSustain"));
    {
        // Heap-allocated so the panel can be destroyed while its drag is still under way, with the
        // mouse button still held down.
        auto doomed = std::make_unique<ModernPanelComponent> (processor.apvts);
        doomed->setSize (1280, 416);
        DesktopWindow window (*doomed, 1280, 416);
        // Handle 2 is the end of the sustain segment. Dragging it to y 280 moves the sustain
        // level.
        window.press (doomed->computeEnvHandles().points[2].roundToInt());
        window.drag ({200, 280});
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 0);
    }
    // The panel's destruction alone closed the open gesture. No release event ever reached it.
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (gestures.changesOutsideGesture, 0);

    // Let the mouse go, so the next press starts afresh.
    juce::Component elsewhere;
    // The shared mouse source still counts the button as down. Releasing it over a throwaway
    // window keeps later presses from being read as drags.
    DesktopWindow (elsewhere, 10, 10).release ({1, 1});
}

TEST_F (ModernPanel, EnvelopeDragsClampToTheParameterRange)
{
    DesktopWindow window (panel, 1280, 416);
    struct Case
    {
        int handle;
        juce::Point<int> to;
        const char* id;
        float expected;
    };
    // Handles at the defaults: (43.05, 247), (77.03, 247), (188.63, 247), (222.61, 291).
    const Case cases[] = {
        {2, {188, 100}, "modSustain", 1.0f}, // above the plot
        {2, {188, 410}, "modSustain", 0.0f}, // below the baseline
        {2, {500, 269}, "modSustain", 0.5f}, // half-way; horizontal movement is ignored
        {0, {0, 247}, "modAttack", 0.001f},  // past the plot's left edge
        {0, {1000, 247}, "modAttack", 4.0f}, // a segment or more to the right
        {1, {40, 247}, "modDecay", 0.001f},  // left of the attack handle
        {1, {400, 247}, "modDecay", 4.0f},    {3, {100, 291}, "modRelease", 0.001f}, // left of the sustain handle
        {3, {1279, 291}, "modRelease", 4.0f},
    };
    // Each case resets the envelope first, so the pressed handle always starts from the same known
    // position. The printed target identifies a failing case.
    for (const auto& c : cases)
    {
        // Times of 0.1 s with full sustain, and attack at 0.005 s, keep every handle apart so each
        // press lands on the intended one.
        setAllEnvelope (0.1f, 1.0f);
        setParameter (processor, "modAttack", 0.005f);
        window.press (panel.computeEnvHandles().points[(size_t)c.handle].roundToInt());
        ASSERT_EQ (access.dragHandle(), c.handle);
        window.drag (c.to);
        window.release (c.to);
        // Time values clamp to the range 0.001 to 4.0 and sustain clamps to 0 to 1. For example, y
        // 269 is 22 px below the plot top, half of 44, giving sustain 0.5.
        EXPECT_NEAR (plainValue (processor, c.id), c.expected, 1.0e-6f) << c.id << " to " << c.to.toString();
    }

    // A drag that starts beside every handle changes nothing.
    setAllEnvelope (0.1f, 1.0f);
    const auto before = bartest::parameterValues (processor);
    // The press at (300, 270) is beyond reach of every handle, so the drag that follows writes
    // nothing, even though it sweeps across the plot.
    window.dragBy ({300, 270}, {-280, 130});
    EXPECT_TRUE (bartest::changedParameters (before, bartest::parameterValues (processor)).isEmpty());
}

TEST_F (ModernPanel, HoverHighlightsTheHandleUnderThePointer)
{
    DesktopWindow window (panel, 1280, 416);
    const auto h1 = panel.computeEnvHandles().points[1].roundToInt();
    // Without a button held, a release is a plain move.
    window.release (h1 + juce::Point<int> (2, 2));
    EXPECT_EQ (access.hoverHandle(), 1);
    // Over a handle the cursor shows four-way movement; over a glyph it shows a pointing hand,
    // marking the glyph as clickable.
    EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor));
    window.release ({300, 270});
    EXPECT_EQ (access.hoverHandle(), -1);
    window.release (access.glyph (0).getCentre());
    EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    window.release (h1);
    EXPECT_EQ (access.hoverHandle(), 1);
    window.release (access.bounds ("attack").getCentre()); // onto a knob: the pointer leaves the panel
    EXPECT_EQ (access.hoverHandle(), -1);
}

TEST_F (ModernPanel, GlyphClickStepsTheWaveform)
{
    DesktopWindow window (panel, 1280, 416);
    setParameter (processor, "modWaveform", 6.0f);    // Noise
    setParameter (processor, "modOscBEnabled", 0.0f); // a dim glyph still steps
    setParameter (processor, "modWaveformB", 1.0f);
    ASSERT_EQ (access.waveBox (0).getSelectedItemIndex(), 6);

    // A click past the last waveform wraps to the first (6 → 0), while OSC B steps from 1 to 2.
    window.click (access.glyph (0).getCentre());
    window.click (access.glyph (1).getCentre());
    uitest::pumpMessages();
    EXPECT_FLOAT_EQ (plainValue (processor, "modWaveform"), 0.0f);  // Pulse 25%
    EXPECT_FLOAT_EQ (plainValue (processor, "modWaveformB"), 2.0f); // Pulse 75%
    // Clicking a dim glyph changes only the waveform and leaves its oscillator switched off.
    EXPECT_FALSE (access.oscSwitch (1).getToggleState());

    // A right-button press opens the box's menu and leaves the waveform as it is.
    const auto centre = access.glyph (0).getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // A right-button event is built by hand and delivered straight to the panel's mouseDown,
    // without going through the window.
    panel.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                       juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, &panel, &panel, now, centre, now, 1, false));
    EXPECT_TRUE (access.waveBox (0).isPopupActive());
    uitest::pumpMessages();
    // Closing the menu without picking an item must leave the parameter at the value the glyph
    // clicks set.
    juce::PopupMenu::dismissAllActiveMenus();
    uitest::pumpMessages();
    EXPECT_FLOAT_EQ (plainValue (processor, "modWaveform"), 0.0f);

    // A press on the panel beside the glyphs and handles changes nothing.
    const auto before = bartest::parameterValues (processor);
    // (5, 5) lies in the top margin, clear of both glyphs and the envelope editor.
    window.click ({5, 5});
    uitest::pumpMessages();
    EXPECT_TRUE (bartest::changedParameters (before, bartest::parameterValues (processor)).isEmpty());
}
} // namespace

namespace
{
// Images of different sizes never match; otherwise the images match only if every pixel's colour
// is equal.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST_F (ModernPanel, HostChangesReachTheGlyphsAndTheEnvelopePicture)
{
    struct Change
    {
        const char* id;
        float value;
        juce::Rectangle<int> area;
    };
    // Each area is taken once here, from the 1280 by 416 layout set up before the test body.
    const Change changes[] = {
        {"modWaveform", 4.0f, access.glyph (0)},    // Triangle
        {"modOscAEnabled", 0.0f, access.glyph (0)}, // dim
        {"modWaveformB", 6.0f, access.glyph (1)},   // Noise
        {"modRelease", 2.0f, access.bounds ("env area")},
    };
    for (const auto& c : changes)
    {
        // The snapshot is taken before the change so the test can prove the host-side change
        // caused a repaint.
        const auto before = panel.createComponentSnapshot (c.area);
        setParameter (processor, c.id, c.value);
        uitest::pumpMessages();
        const auto after = panel.createComponentSnapshot (c.area);
        EXPECT_FALSE (samePixels (before, after)) << c.id;

        // The same picture as a panel built with the new value.
        ModernPanelComponent fresh (processor.apvts);
        fresh.setSize (1280, 416);
        EXPECT_TRUE (samePixels (after, fresh.createComponentSnapshot (c.area))) << c.id;
    }
}
} // namespace
