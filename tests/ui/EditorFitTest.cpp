// Every control of the editor is whole at every size the window can take: at least its smallest
// useful size, inside its panel, overlapping no other control; and names are shown in full.
#include "FakePlatform.h"
#include "UiTestSupport.h"
#include "ui/BrennikUi.h"

#include <gtest/gtest.h>

namespace
{
struct Fit : testing::Test
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;
};

// The text a framework-drawn text button has room for: its width less the indents that the
// button drawing keeps on both sides.
int textRoom (juce::TextButton& button)
{
    const auto font = button.getLookAndFeel().getTextButtonFont (button, button.getHeight());
    return button.getWidth() - 2 * juce::roundToInt (font.getHeight() * 0.6f);
}
} // namespace

TEST_F (Fit, SequencerRowShowsWholeNamesAtTheDefaultWidth)
{
    auto& e = f.open();
    e.setSize (1280, 980);
    e.setBottomTab (2);
    auto& grid = e.seqPanel.stepGrid;

    std::vector<juce::TextButton*> buttons;
    for (auto& b : grid.channelButtons)
        buttons.push_back (&b);
    for (auto& b : grid.laneButtons)
        buttons.push_back (&b);
    buttons.push_back (&grid.clearButton);
    for (auto* b : buttons)
    {
        const auto font = b->getLookAndFeel().getTextButtonFont (*b, b->getHeight());
        EXPECT_LE (font.getStringWidthFloat (b->getButtonText()), (float)textRoom (*b)) << b->getButtonText();
    }

    // The Loop switch: a track of up to 34 px, 8 px of space, then the 13-px label text, 2 px in.
    const auto& loop = grid.loopToggle;
    const auto inner = loop.getWidth() - 4;
    const auto textWidth = inner - juce::jmin (34, inner / 2) - 8;
    EXPECT_LE (vesk::ui::labelFont (13.0f).getStringWidthFloat ("Loop"), (float)textWidth);

    // The row's controls stay in order, clear of each other and inside the grid.
    juce::Component* row[] = {&grid.laneButtons[2], &grid.loopToggle,     &grid.clearButton,
                              &grid.minusButton,    &grid.stepCountLabel, &grid.plusButton};
    for (size_t i = 1; i < std::size (row); ++i)
        EXPECT_LE (row[i - 1]->getRight(), row[i]->getX()) << i;
    EXPECT_LE (grid.plusButton.getRight(), grid.getWidth());
}
