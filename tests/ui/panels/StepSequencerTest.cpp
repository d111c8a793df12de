// The step grid on a real processor: geometry, presses, keys and the write windows they open.
#include "ui/Snapshot.h"
#include "ui/panels/BarTestSupport.h"

#include "ui/panels/StepSequencerComponent.h"
#include "ui/shell/BrennikUi.h"

namespace
{
using namespace bartest;
using vesk::StepSequencerComponent;
using vesk::ui::Palette;
using Rect = juce::Rectangle<int>;

// The indexes into laneButtons used by showLane and the tests below.
constexpr int volume = 0, pitch = 1, duty = 2;

// The grid at its size in the sequencer bar at the design size.
struct GridFixture : testing::Test
{
    BrennikProcessor processor;
    StepSequencerComponent grid{processor};
    // The window is the grid's size inside the sequencer bar at the bar's design size.
    DesktopWindow window{grid, 1268, 128};

    // The processor's publication counter. Each write window advances it by two, so a click that
    // grows the lane and sets a value adds four.
    int counter() const { return processor.stepSeqGeneration.load(); }
    vesk::StepSequenceData& channel (int c = 0) { return processor.stepData[(size_t)c]; }

    // A button's click arrives as a message.
    static void press (juce::Button& button)
    {
        // triggerClick posts the click, so messages must be pumped before its effects can be
        // checked.
        button.triggerClick();
        uitest::pumpMessages();
    }
    void showLane (int lane) { press (grid.laneButtons[(size_t)lane]); }
    void showChannel (int c) { press (grid.channelButtons[(size_t)c]); }

    void publish (int c, const std::function<void (vesk::StepSequenceData&)>& fill)
    {
        // Copies all eight channels, lets fill change one of them, and publishes the whole array.
        std::array<vesk::StepSequenceData, 8> steps = processor.stepData;
        fill (steps[(size_t)c]);
        processor.publishStepData (steps);
    }

    // A right press at the first point, dragged through the others and released at the last.
    void rightClick (std::initializer_list<juce::Point<int>> path)
    {
        // Each point is sent with the right button held, the first as the press and the rest as
        // drags. A final event with no buttons at the last point is the release. Every event is
        // stamped 1000 ms after the one before it.
        const auto send = [this] (juce::Point<int> at, juce::ModifierKeys mods)
        {
            grid.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation, time += 1000);
        };
        for (auto at : path)
            send (at, juce::ModifierKeys::rightButtonModifier);
        send (*(path.end() - 1), {});
    }

    // Calls keyPressed directly; the result tells whether the grid used the key.
    bool key (int code, juce::ModifierKeys mods = {}) { return grid.keyPressed (juce::KeyPress (code, mods, 0)); }

    // The cell's x in the grid for column i at the current length.
    int cellX (int i) const { return grid.getCellRect (i).getX(); }

    // The synthetic event clock starts 500 s ahead of now, so these events come after any real
    // one.
    juce::int64 time = juce::Time::currentTimeMillis() + 500000;
};

// The columns share the grid's whole width, i / columns of the way across, so they differ by at
// most a pixel and the last one ends at the grid's right edge.
TEST_F (GridFixture, ColumnsFollowTheLengthAndFillTheGridsWidth)
{
    // Lengths map to 16, 32, 48 or 64 columns; each length up to a multiple of 16 stays in the
    // smaller count, and 64 stays at 64. Column i starts at 4 + i × 1260 / columns, rounded down.
    // With 16 columns, column 2 spans 161.5 to 240.25, so x is 161 and the width is 79. With 32
    // columns it spans 82.75 to 122.125, so x is 82 and the width is 40.
    struct Case
    {
        int length, columns, x, width;
    };
    for (const auto& c :
         {Case{0, 16, 161, 79}, Case{15, 16, 161, 79}, Case{16, 32, 82, 40}, Case{31, 32, 82, 40}, Case{32, 48, 56, 26},
          Case{47, 48, 56, 26}, Case{48, 64, 43, 20}, Case{63, 64, 43, 20}, Case{64, 64, 43, 20}})
    {
        publish (0, [&] (auto& d) { d.numVol = c.length; });
        EXPECT_EQ (grid.gridSteps(), c.columns) << c.length;
        EXPECT_EQ (grid.getCellRect (2), Rect (c.x, 24, c.width, 102)) << c.length;
        EXPECT_EQ (grid.getCellRect (0).getX(), 4) << c.length;
        EXPECT_EQ (grid.getCellRect (c.columns - 1).getRight(), grid.getGridArea().getRight()) << c.length;
        for (int i = 1; i < c.columns; ++i)
            ASSERT_EQ (grid.getCellRect (i).getX(), grid.getCellRect (i - 1).getRight()) << c.length << ", " << i;
    }
    EXPECT_EQ (grid.getGridArea(), Rect (4, 24, 1260, 102));
}

TEST_F (GridFixture, ControlRowAndItsSqueeze)
{
    // At the bar's width the slots grow to what the names need, beyond the compact row's 582 px.
    EXPECT_GT (grid.plusButton.getRight(), 582);
    EXPECT_LE (grid.plusButton.getRight(), grid.getWidth());
    // The last channel button is wider than the compact 34 px so that "V.SAW" fits.
    EXPECT_GT (grid.channelButtons[7].getWidth(), 34) << "V.SAW";

    // A row too narrow for the whole names takes the compact slots.
    grid.setSize (600, 128);
    // At 600 px the row falls back to fixed compact slots: the channels step by 36 px from x 1,
    // and the lanes step by 42 px from x 295.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (grid.channelButtons[(size_t)i].getBounds(), Rect (1 + 36 * i, 1, 34, 20)) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (grid.laneButtons[(size_t)i].getBounds(), Rect (295 + 42 * i, 1, 40, 20)) << i;
    EXPECT_EQ (grid.loopToggle.getBounds(), Rect (426, 0, 48, 22));
    EXPECT_EQ (grid.clearButton.getBounds(), Rect (475, 1, 42, 20));
    EXPECT_EQ (grid.minusButton.getBounds(), Rect (523, 1, 18, 20));
    EXPECT_EQ (grid.stepCountLabel.getBounds(), Rect (542, 0, 20, 22));
    EXPECT_EQ (grid.plusButton.getBounds(), Rect (563, 1, 18, 20));

    const char* texts[] = {"P1", "P2", "TRI", "NOI", "DPCM", "V.P1", "V.P2", "V.SAW"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (grid.channelButtons[(size_t)i].getButtonText(), texts[i]);
    EXPECT_TRUE (grid.channelButtons[0].getToggleState());
    EXPECT_TRUE (grid.laneButtons[0].getToggleState());
    // The step count label is set by the timer, so it stays empty before any tick.
    EXPECT_EQ (grid.stepCountLabel.getText(), "") << "empty until the first tick";

    grid.setSize (570, 16);
    // At a height of 16 the buttons shrink to 14 px high, and the plus button is cut to 570 − 1 −
    // 563 = 6 px. At 530 px the minus button gets 6 px and the plus button gets none.
    EXPECT_EQ (grid.stepCountLabel.getBounds(), Rect (542, 0, 20, 16));
    EXPECT_EQ (grid.plusButton.getBounds(), Rect (563, 1, 6, 14));
    grid.setSize (530, 16);
    EXPECT_EQ (grid.minusButton.getBounds(), Rect (523, 1, 6, 14));
    EXPECT_EQ (grid.plusButton.getWidth(), 0);
}

TEST_F (GridFixture, PressesMapToStepAndValue)
{
    // Half the grid height in the volume lane: 7.5 rounds to the even 8.
    const int before = counter();
    // Rows map linearly over the 102 px height. At row 51 the volume is 15 × (1 − 51/102) = 7.5,
    // which gives 8. The press also grows the lane to six steps, which is a second write window.
    window.click ({cellX (5) + 10, 24 + 51});
    EXPECT_EQ (channel().numVol, 6) << "the lane grows to the pressed step";
    EXPECT_EQ (channel().vol[5], 8);
    EXPECT_EQ (counter(), before + 4) << "length and value: two windows";

    window.click ({cellX (0), 24});
    EXPECT_EQ (channel().vol[0], 15) << "top row";
    window.click ({cellX (1), 24 + 101});
    EXPECT_EQ (channel().vol[1], 0) << "bottom row";
    EXPECT_EQ (channel().numVol, 6);

    showLane (pitch);
    // The pitch lane spans +12 at the top to −12 at the bottom, so the middle row gives 0.
    window.click ({cellX (3), 24 + 51});
    EXPECT_EQ (channel().numPitch, 4);
    EXPECT_EQ (channel().pitch[3], 0);
    window.click ({cellX (2), 24});
    EXPECT_EQ (channel().pitch[2], 12);

    // A drag paints across the columns it passes and lengthens the lane.
    window.dragBy ({cellX (2) + 5, 24 + 10}, {3 * 78, 0}, 12);
    // A drag from column 2 across 234 px reaches column 5, and the lane grows to six steps. Row 10
    // of 102 gives 12 − 24 × 10/102 ≈ 9.6, which rounds to 10.
    EXPECT_EQ (channel().numPitch, 6);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ (channel().pitch[(size_t)i], 10) << i;
}

TEST_F (GridFixture, IgnoredPresses)
{
    // This click sets the volume lane's length to 3 before the ignored presses.
    window.click ({cellX (2), 60});
    const int before = counter();

    window.click ({1264, 60});                                        // right of the grid
    window.click ({cellX (1), 22});                                   // the control row's gap below the buttons
    rightClick ({{cellX (4), 60}});                                   // beyond the length
    rightClick ({{cellX (0), 30}, {cellX (1), 60}, {cellX (2), 90}}); // a right drag
    // Of the right presses, only the one at column 0 lies inside the lane; it restores the default
    // there. The press beyond the length and the drag steps that follow write nothing.
    EXPECT_EQ (counter(), before + 2) << "only the right press inside the lane wrote";
    EXPECT_EQ (channel().numVol, 3);
    EXPECT_EQ (channel().vol[2], 10) << "a right drag writes nothing";

    // No whole pixel per column: presses and drags write nothing.
    grid.setSize (23, 128);
    // A 23 px grid leaves a 15 px area for 16 columns, which is less than one pixel each.
    const int narrow = counter();
    window.click ({5, 60});
    window.dragBy ({5, 60}, {10, 0}, 5);
    EXPECT_EQ (counter(), narrow);
}

TEST_F (GridFixture, RightClickRestoresTheLaneDefault)
{
    // The bottom row writes 0, and a right press puts back the volume default of 15. The pitch
    // default is 0.
    window.click ({cellX (1), 124});
    ASSERT_EQ (channel().vol[1], 0);
    rightClick ({{cellX (1), 60}});
    EXPECT_EQ (channel().vol[1], 15);

    showLane (pitch);
    window.click ({cellX (0), 24});
    rightClick ({{cellX (0), 100}});
    EXPECT_EQ (channel().pitch[0], 0);
}

TEST_F (GridFixture, BarsStayInTheirCells)
{
    // Renders the grid and counts the bar-coloured pixels, primary or hot, 3 px inside a column,
    // along with the topmost such row.
    const auto barPixels = [this] (int column)
    {
        const auto image = snapshot::render (grid);
        const auto x = cellX (column) + 3;
        int count = 0, top = 1000;
        for (int y = 0; y < 128; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            if (snapshot::near (c, Palette::primary, 6) || snapshot::near (c, Palette::hot, 6))
            {
                ++count;
                top = juce::jmin (top, y);
            }
        }
        return std::make_pair (count, top);
    };

    publish (0,
             [] (auto& d)
             {
                 d.numVol = 2;
                 d.vol[0] = 15;
                 d.vol[1] = 0;
                 d.numPitch = 1;
                 d.pitch[0] = -6;
                 d.numDuty = 1;
                 d.duty[0] = 7; // a restored state keeps 0-7 on every channel
             });
    // A volume of 15 fills all 100 rows from y 25 down. A volume of 0 still draws one row at the
    // bottom, y 124.
    EXPECT_EQ (barPixels (0), std::make_pair (100, 25));
    EXPECT_EQ (barPixels (1), std::make_pair (1, 124));
    showLane (pitch);
    // A pitch of −6 draws 26 rows down from the centre line at y 75.
    EXPECT_EQ (barPixels (0), std::make_pair (26, 75));
    showLane (duty);
    EXPECT_EQ (barPixels (0), std::make_pair (100, 25)) << "7 of 3 is drawn as a full cell, not over the row";
    EXPECT_EQ (channel().duty[0], 7) << "the value stays";
}

TEST_F (GridFixture, KeyTable)
{
    // An empty lane refuses Up, Home and End. Left is still taken and keeps the cursor at 0.
    EXPECT_FALSE (key (juce::KeyPress::upKey)) << "empty lane";
    EXPECT_FALSE (key (juce::KeyPress::homeKey));
    EXPECT_FALSE (key (juce::KeyPress::endKey));
    EXPECT_TRUE (key (juce::KeyPress::leftKey));
    EXPECT_EQ (grid.cursorStep, 0);

    int before = counter();
    // Right on an empty lane creates step 0 in a single write window.
    EXPECT_TRUE (key (juce::KeyPress::rightKey));
    EXPECT_EQ (channel().numVol, 1);
    EXPECT_EQ (grid.cursorStep, 0) << "Right creates step 0 with the cursor on it";
    EXPECT_EQ (counter(), before + 2);
    for (int i = 0; i < 3; ++i)
        key (juce::KeyPress::rightKey);
    EXPECT_EQ (channel().numVol, 4);
    EXPECT_EQ (grid.cursorStep, 3);

    EXPECT_TRUE (key (juce::KeyPress::upKey)) << "15 stays at the top";
    EXPECT_EQ (channel().vol[3], 15);
    key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (channel().vol[3], 14) << "Shift steps by 1 outside the pitch lane";
    // Ctrl+Up, Shift+Left and unmapped letters are not handled.
    EXPECT_FALSE (key (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (key (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE (key ('a'));

    EXPECT_TRUE (key (juce::KeyPress::homeKey));
    EXPECT_EQ (grid.cursorStep, 0);
    before = counter();
    EXPECT_TRUE (key (juce::KeyPress::endKey));
    EXPECT_EQ (grid.cursorStep, 3);
    EXPECT_EQ (counter(), before) << "moving the cursor writes nothing";

    showLane (pitch);
    key (juce::KeyPress::rightKey);
    // The pitch lane is empty while the cursor is at 3, so Right grows the lane by one and moves
    // the cursor to 0.
    EXPECT_EQ (channel().numPitch, 1) << "the cursor at 3 is beyond the pitch lane: Right grows it by one";
    EXPECT_EQ (grid.cursorStep, 0);
    key (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier);
    key (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier);
    key (juce::KeyPress::downKey);
    // Plain Up moves the pitch by 1 (see the pitch[63] check below), so 0 + 3 + 3 − 1 = 5 means
    // Shift steps the pitch lane by 3. Six Shift+Down presses then stop at the −12 floor.
    EXPECT_EQ (channel().pitch[0], 5);
    for (int i = 0; i < 6; ++i)
        key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (channel().pitch[0], -12);

    // A full lane: Right at step 63 keeps the cursor and the length.
    publish (0, [] (auto& d) { d.numPitch = 64; });
    grid.cursorStep = 63;
    before = counter();
    key (juce::KeyPress::rightKey);
    EXPECT_EQ (grid.cursorStep, 63);
    EXPECT_EQ (channel().numPitch, 64);
    EXPECT_EQ (counter(), before);

    // Up and Down act on the hidden step at the cursor after the lane was shortened.
    grid.setStepCount (2);
    key (juce::KeyPress::upKey);
    EXPECT_EQ (channel().pitch[63], 1);
}

TEST_F (GridFixture, EveryWriteIsOneWindow)
{
    struct Step
    {
        const char* what;
        std::function<void()> act;
        int counterSteps;
    };
    // Each action, with the counter advance it must cause. A click beyond the length changes both
    // the length and a value, so it adds four.
    const Step steps[] = {
        {"a value", [&] { grid.setStepValue (0, 3); }, 2},
        {"a click beyond the length",
         [&] {
             window.click ({cellX (4), 60});
         },
         4},
        {"- at length 5", [&] { press (grid.minusButton); }, 2},
        {"Clear", [&] { press (grid.clearButton); }, 2},
        {"- at length 0", [&] { press (grid.minusButton); }, 2},
        {"Loop", [&] { press (grid.loopToggle); }, 2},
        {"+", [&] { press (grid.plusButton); }, 2},
    };
    for (const auto& step : steps)
    {
        const int before = counter();
        step.act();
        EXPECT_EQ (counter(), before + step.counterSteps) << step.what;
    }
    // Across the steps the length goes 5, 4, 0, 0, then 1 after the plus press.
    EXPECT_EQ (channel().numVol, 1);
    EXPECT_TRUE (channel().volLoop) << "Clear keeps the loop flag, the toggle set it";
    EXPECT_EQ (channel().vol[4], 15) << "Clear restored the default";

    // At 64 steps the plus button does not grow the lane.
    publish (0, [] (auto& d) { d.numVol = 64; });
    press (grid.plusButton);
    EXPECT_EQ (channel().numVol, 64);

    // Duty reaches 7 only on the two VRC6 pulses.
    showLane (duty);
    for (int c : {0, 4, 5, 6, 7})
    {
        showChannel (c);
        // Channels 5 and 6, V.P1 and V.P2, allow a duty up to 7; the other channels stop at 3.
        EXPECT_EQ (grid.getMaxValue(), c == 5 || c == 6 ? 7 : 3) << c;
    }
}

TEST_F (GridFixture, TimerFollowsTheData)
{
    publish (0,
             [] (auto& d)
             {
                 d.numVol = 12;
                 d.volLoop = true;
             });
    // One tick copies the length and the loop flag into the controls; the timer runs every 66 ms.
    vesk::BarTestAccess::tick (grid);
    EXPECT_EQ (grid.stepCountLabel.getText(), "12");
    EXPECT_TRUE (grid.loopToggle.getToggleState());
    EXPECT_EQ (vesk::BarTestAccess::timerInterval (grid), 66);
}

TEST_F (GridFixture, StateDescription)
{
    publish (0,
             [] (auto& d)
             {
                 d.numVol = 16;
                 d.numDuty = 4;
             });
    grid.cursorStep = 2;
    // The step is reported from 1 (cursor 2 is step 3). An empty lane says "empty", and a cursor
    // beyond the lane (4 in a four-step duty lane) drops the step and value. "steps" is not made
    // singular for a length of 1.
    EXPECT_EQ (grid.stateDescription(), "Volume lane, 16 steps, step 3 of 16, value 15");
    showLane (pitch);
    EXPECT_EQ (grid.stateDescription(), "Pitch lane, 0 steps, empty");
    showLane (duty);
    grid.cursorStep = 4;
    EXPECT_EQ (grid.stateDescription(), "Duty lane, 4 steps");
    showLane (volume);
    publish (0, [] (auto& d) { d.numVol = 1; });
    grid.cursorStep = 0;
    EXPECT_EQ (grid.stateDescription(), "Volume lane, 1 steps, step 1 of 1, value 15");

    // The accessibility handler uses a fixed title, offers the state description as help, and
    // reports a group role.
    auto handler = grid.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "Step sequencer");
    EXPECT_EQ (handler->getHelp(), grid.stateDescription());
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);
}
} // namespace
