// Every text button of the editor shows its whole label inside the button: on each bottom tab, in
// both engines, at 100, 150 and 200 %. A label is read from what the button's painting draws: the
// glyphs that reach the graphics context and where their ink lies.
#include "ui/FakePlatform.h"
#include "ui/GlyphRecorder.h"
#include "ui/Snapshot.h"
#include "ui/TextInk.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

namespace
{
// Walks from c up through its parents and stops at top, returning false at the first invisible
// one; top itself is not checked, and if top is not an ancestor the walk runs on to the root.
bool shownUnder (const juce::Component& c, const juce::Component& top)
{
    for (auto* p = &c; p != nullptr && p != &top; p = p->getParentComponent())
        if (!p->isVisible())
            return false;
    return true;
}

// Depth-first gathering of the text buttons that are shown, drawn by BrennikLookAndFeel and carry
// a non-empty label; the buttons are appended in child order.
void collectTextButtons (juce::Component& parent, const juce::Component& top, std::vector<juce::TextButton*>& out)
{
    for (auto* child : parent.getChildren())
    {
        // Hidden children are skipped before the recursion below, so everything inside a hidden
        // component is left out too.
        if (!shownUnder (*child, top))
            continue;
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (dynamic_cast<vesk::ui::BrennikLookAndFeel*> (&button->getLookAndFeel()) != nullptr &&
                button->getButtonText().isNotEmpty())
                out.push_back (button);
        // Runs for buttons as well, so text buttons nested inside another control are still found.
        collectTextButtons (*child, top, out);
    }
}

struct ButtonLabels : testing::Test
{
    // Removes the stored settings, such as the uiScale the tests write, so they do not carry over
    // into later tests.
    ~ButtonLabels() override { uitest::clearSettings(); }

    // Declared before f, so this desktop is built before the editor fixture and destroyed after
    // it.
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;
};

using SeqButtonsSnapshot = ButtonLabels;

// Indexed by the tab number passed to setBottomTab; used only to name cases in messages.
const char* const tabNames[] = {"FX", "MOD", "SEQ"};
} // namespace

TEST_F (ButtonLabels, EveryTextButtonDrawsItsWholeLabelInsideIt)
{
    const struct
    {
        const char* name;
        // Written to the engineMode parameter: 0 selects Classic and 1 selects Modern.
        float mode;
    } engines[] = {{"Classic", 0.0f}, {"Modern", 1.0f}};
    const float scales[] = {1.0f, 1.5f, 2.0f};

    // Sums every button over 2 engines, 3 scales and 3 tabs (18 passes); the final check needs
    // more than 200, about 11 per pass, so an empty collection cannot pass.
    int checked = 0;
    for (const auto& engine : engines)
    {
        uitest::setParameter (f.processor, "engineMode", engine.mode);
        for (const float scale : scales)
        {
            // Written before opening, so the new editor takes this scale; the assertion below
            // confirms it did.
            BrennikEditor::writeSetting ("uiScale", juce::String (scale));
            auto& e = f.open();
            ASSERT_FLOAT_EQ (e.currentScale, scale);
            for (int tab = 0; tab < 3; ++tab)
            {
                // Collected after switching, so only the shown tab's buttons are found.
                e.setBottomTab (tab);
                std::vector<juce::TextButton*> buttons;
                collectTextButtons (e, e, buttons);
                for (auto* button : buttons)
                {
                    // For example "Modern, SEQ tab, 150 %: \"+\" (24 x 20)", since roundToInt (1.5
                    // * 100) is 150.
                    const auto where = juce::String (engine.name) + ", " + tabNames[tab] + " tab, " +
                                       juce::String (juce::roundToInt (scale * 100)) + " %: \"" +
                                       button->getButtonText() + "\" (" + juce::String (button->getWidth()) + " x " +
                                       juce::String (button->getHeight()) + ")";
                    const auto drawn = glyphs::painted (*button, scale);
                    // The font is requested for the button's full height, as the button's drawing
                    // requests it.
                    const auto font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
                    const auto text = vesk::ui::drawableText (font, button->getButtonText());
                    // Compares the glyphs the painting drew with the glyphs the font gives for the
                    // drawable text, so any dropped, extra or substituted glyph fails.
                    EXPECT_EQ (glyphs::numbers (drawn), glyphs::of (font, text)) << where << " is not drawn whole";
                    // The half-pixel margin allows for antialiased edges: for a 60 x 20 button,
                    // ink may span from -0.5 to 60.5 across and from -0.5 to 20.5 down.
                    const auto inside = button->getLocalBounds().toFloat().expanded (0.5f);
                    for (const auto& g : drawn)
                        EXPECT_TRUE (inside.contains (g.ink)) << where << ": ink at " << g.ink.toString();
                    ++checked;
                }
            }
            // Closes the editor so that the next scale is read when the editor opens again.
            f.close();
        }
    }
    EXPECT_GT (checked, 200);
}

// The sequencer's control row at each scale, for review; the "+" reads "+".
TEST_F (SeqButtonsSnapshot, SequencerRowAtEachScale)
{
    for (const float scale : {1.0f, 1.5f, 2.0f})
    {
        BrennikEditor::writeSetting ("uiScale", juce::String (scale));
        auto& e = f.open();
        // Tab 2 is the SEQ tab.
        e.setBottomTab (2);
        auto& grid = e.seqPanel.stepGrid;
        // From the grid's origin to 4 px past the plus button, 24 px tall, in editor coordinates.
        const auto row = e.getLocalArea (&grid, juce::Rectangle<int> (0, 0, grid.plusButton.getRight() + 4, 24));
        // The image has scale times the row's size in pixels, so positions taken from it below are
        // multiplied by scale.
        const auto image = e.createComponentSnapshot (row, true, scale);
        const auto percent = juce::String (juce::roundToInt (scale * 100));
        EXPECT_TRUE (snapshot::write ("seq-buttons-" + percent, image));

        // The "+" in ink as tall as it is wide, about the button's middle: no dots on its baseline.
        const auto plus = (e.getLocalArea (&grid, grid.plusButton.getBounds()) - row.getPosition()).toFloat() * scale;
        // Inset by 3 px per unit of scale to leave the button's frame out; at 200 % a 20 px button
        // is 40 image pixels, and this leaves 28.
        const auto face = plus.reduced (3.0f * scale).getSmallestIntegerContainer();
        const auto ink = textink::bounds (image, face, vesk::ui::Palette::surface, 60);
        ASSERT_FALSE (ink.isEmpty()) << percent << " %";
        // Width over height must lie between 0.75 and 1.25; a stray dot on the baseline would make
        // the ink taller and push this out.
        EXPECT_NEAR ((float)ink.getWidth() / (float)ink.getHeight(), 1.0f, 0.25f)
            << percent << " %: " << ink.toString();
        // The ink's middle must lie within 2 px per unit of scale of the button's middle.
        EXPECT_NEAR ((float)ink.getCentreY(), plus.getCentreY(), 2.0f * scale) << percent << " %";
        f.close();
    }
}
