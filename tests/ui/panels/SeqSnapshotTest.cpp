// Picture of the sequencer tab with a drawn pitch lane, the keyboard cursor and the playing step
// (build-tests/snapshots/seq-pattern.png), with the highlight and the cursor checked.
#include "ui/FakePlatform.h"
#include "ui/Snapshot.h"
#include "ui/panels/BarTestSupport.h"

#include "ui/shell/BrennikUi.h"

namespace
{
using vesk::ui::Palette;
} // namespace

TEST (SeqSnapshot, SeqPattern)
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;
    auto& processor = f.processor;
    uitest::setParameter (processor, "seqEnabled", 1.0f);

    auto steps = processor.stepData;
    const int pitches[] = {0, 3, 5, 7, -5, 12, 0, -12, 2, 4};
    auto& p1 = steps[0];
    p1.numPitch = 10;
    p1.pitchLoop = true;
    for (size_t i = 0; i < 10; ++i)
        p1.pitch[i] = pitches[i];
    p1.numVol = 10;
    processor.publishStepData (steps);

    auto& editor = f.open();
    editor.setSize (1280, 980);
    editor.setBottomTab (2);
    editor.addToDesktop (0);
    editor.setVisible (true);

    auto& grid = editor.seqPanel.stepGrid;
    grid.laneButtons[1].triggerClick();
    uitest::pumpMessages();
    grid.cursorStep = 2;

    // The audio thread has published step 4 of a sounding channel.
    processor.seqCurrentStep[0] = 4;
    processor.channelActive[0] = true;
    vesk::BarTestAccess::tick (grid);
    uitest::pumpMessages();
    // The window's focus reports, handled while messages ran, may have moved the focus.
    grid.grabKeyboardFocus();
    ASSERT_TRUE (grid.hasKeyboardFocus (false));

    // The grid holds the focus from here to the picture, which is painted without handling any event.
    ASSERT_TRUE (uitest::pumpUntil (
        [&]
        {
            grid.grabKeyboardFocus();
            return grid.hasKeyboardFocus (false);
        }));
    const auto image = snapshot::render (editor);
    EXPECT_TRUE (snapshot::write ("seq-pattern", image));

    const auto origin = grid.getBounds().getPosition() + editor.seqPanel.getPosition();
    ASSERT_EQ (origin, juce::Point<int> (6, 650));
    const auto cellX = [&] (int column) { return origin.x + grid.getCellRect (column).getX() + 1; };
    const auto cell = [&] (int column, int y) { return image.getPixelAt (cellX (column), origin.y + y); };

    EXPECT_PIXEL (image, cellX (4), origin.y + 45,
                  Palette::background.overlaidWith (Palette::primaryDim.withAlpha (0.5f)));
    EXPECT_TRUE (snapshot::near (cell (3, 45), Palette::background)) << "a step that is not playing";
    EXPECT_TRUE (snapshot::near (cell (2, 60), Palette::background.overlaidWith (Palette::secondary.withAlpha (0.9f))))
        << "the cursor frame: " << snapshot::describe (cell (2, 60));
    EXPECT_TRUE (snapshot::near (cell (12, 45), Palette::background.overlaidWith (Palette::surface.withAlpha (0.6f))))
        << "a column past the length is dimmed";
    EXPECT_PIXEL (image, 13, 604 + 20, Palette::hot); // the sequencer's lamp is on

    // Silent channel: no highlight.
    processor.channelActive[0] = false;
    grid.repaint();
    const auto quiet = snapshot::render (editor);
    EXPECT_PIXEL (quiet, cellX (4), origin.y + 45, Palette::background);
}
