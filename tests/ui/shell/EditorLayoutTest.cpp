/*
 * Checks EditorLayout::compute, which turns a window size and the Classic or Modern mode into one
 * rectangle per region: top bar, oscilloscope, engine panel, three bottom tabs, bottom panel,
 * keyboard and toast. The tests pin worked sizes, the keyboard's share of the height, how a
 * cramped window takes height from the bottom panel, how a narrow window narrows the tabs starting
 * from the last, and that no rectangle goes negative.
 */
#include "ui/shell/EditorLayout.h"

#include <gtest/gtest.h>

using vesk::ui::EditorLayout;
using R = juce::Rectangle<int>;

TEST (EditorLayout, WorkedLayouts)
{
    // One expected layout per window size and mode. The top bar and tab widths are checked
    // separately because they are the same in every row.
    struct Row
    {
        int w, h;
        bool modern;
        R scope, panel;
        int tabY;
        R bottom, keyboard, toast;
    };
    // At the smallest window the keyboard (to 88) and the oscilloscope (to 26) give up height so
    // that the strips or the panel get the 300 px they need. The keyboard stops 18 px short of the
    // right edge, where the resize grip sits.
    // clang-format off
    const Row rows[] = {
        {1280, 980, false, {4, 134, 1272, 56}, {0, 192, 1280, 382}, 577, {0, 604, 1280, 180}, {0, 784, 1262, 196},
         {6, 788, 92, 18}},
        {1280, 980, true, {4, 134, 1272, 22}, {0, 158, 1280, 416}, 577, {0, 604, 1280, 180}, {0, 784, 1262, 196},
         {6, 788, 92, 18}},
        {1280, 756, false, {4, 134, 1272, 22}, {0, 158, 1280, 300}, 461, {0, 488, 1280, 180}, {0, 668, 1262, 88},
         {6, 672, 92, 18}},
        {1280, 756, true, {4, 134, 1272, 22}, {0, 158, 1280, 300}, 461, {0, 488, 1280, 180}, {0, 668, 1262, 88},
         {6, 672, 92, 18}},
        {2560, 1960, false, {4, 134, 2552, 56}, {0, 192, 2560, 1338}, 1533, {0, 1560, 2560, 180},
         {0, 1740, 2542, 220}, {6, 1744, 92, 18}},
        {1000, 499, false, {4, 134, 992, 56}, {0, 192, 1000, 177}, 372, {0, 399, 1000, 0}, {0, 399, 982, 100},
         {6, 403, 92, 18}},
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.w << "x" << row.h << (row.modern ? " Modern" : " Classic"));
        // Worked 1280 x 980 Classic row: the keyboard takes a fifth of the height, 196 px from
        // 784. The 180 px bottom panel ends there and starts at 604. The 24 px tabs sit 3 px above
        // it at 577. The engine panel runs from 192, below the 56 px scope at 134, to 574, which
        // makes 382 px.
        const auto l = EditorLayout::compute (row.w, row.h, row.modern);
        EXPECT_EQ (l.topBar, R (0, 0, row.w, 132));
        EXPECT_EQ (l.waveform, row.scope);
        EXPECT_EQ (l.enginePanel, row.panel);
        // Tabs start 6 px in and each is 84 px wide, so they sit at x = 6, 90 and 174.
        EXPECT_EQ (l.tabs[0], R (6, row.tabY, 84, 24));
        EXPECT_EQ (l.tabs[1], R (90, row.tabY, 84, 24));
        EXPECT_EQ (l.tabs[2], R (174, row.tabY, 84, 24));
        EXPECT_EQ (l.bottomPanel, row.bottom);
        EXPECT_EQ (l.keyboard, row.keyboard);
        EXPECT_EQ (l.toast, row.toast);
    }
    EXPECT_NEAR (EditorLayout::compute (1280, 980, false).keyWidth, 35.06f, 0.01f);
    // At 400 wide the expected key width stays at 14 instead of shrinking with the keyboard.
    EXPECT_FLOAT_EQ (EditorLayout::compute (400, 980, false).keyWidth, 14.0f);
}

TEST (EditorLayout, KeyboardHeights)
{
    // The expected heights are a fifth of the window held between 100 and 220: 505 gives 101, 499
    // still gives 100, and 1960 gives only 220.
    for (const auto& [h, k] : {std::pair{499, 100}, {500, 100}, {505, 101}, {1100, 220}, {1960, 220}})
        EXPECT_EQ (EditorLayout::compute (1280, h, false).keyboard.getHeight(), k) << "height " << h;
}

TEST (EditorLayout, CrampedBottomPanelsSitOnTheKeyboard)
{
    // 600 high: 132 + 60 + 120 for the keyboard leaves 288, 58 over the 230 the panels start above.
    const auto some = EditorLayout::compute (1280, 600, false);
    EXPECT_EQ (some.bottomPanel.getHeight(), 58);
    // 540 high: 540 - 192 - 108 = 240 leaves 10; 530: 530 - 192 - 106 = 232 leaves 2; 520: 0.
    const auto none = EditorLayout::compute (1280, 520, false);
    EXPECT_EQ (none.bottomPanel.getHeight(), 0);
    // With no height left, the bottom panel becomes an empty rectangle at the keyboard's top, not
    // one with a negative height.
    EXPECT_EQ (none.bottomPanel.getY(), none.keyboard.getY());
    EXPECT_EQ (none.tabs[0].getBottom() + 3, none.keyboard.getY()) << "the tab row still takes 30 px";
}

TEST (EditorLayout, NarrowTabRowsNarrowTheLastTabsFirst)
{
    struct Case
    {
        int w, fx, mod, seq;
    };
    // Tabs take 84 px each from x = 6, with 6 px kept at the right. At 264 all three fit (6 + 252
    // + 6). At 150, 138 px are left, giving 84, 54 and 0. At 11 nothing is left.
    for (const auto& c : {Case{264, 84, 84, 84}, Case{263, 84, 84, 83}, Case{200, 84, 84, 20}, Case{150, 84, 54, 0},
                          Case{20, 8, 0, 0}, Case{11, 0, 0, 0}, Case{0, 0, 0, 0}})
    {
        const auto l = EditorLayout::compute (c.w, 980, false);
        EXPECT_EQ (l.tabs[0].getWidth(), c.fx) << "width " << c.w;
        EXPECT_EQ (l.tabs[1].getWidth(), c.mod) << "width " << c.w;
        EXPECT_EQ (l.tabs[2].getWidth(), c.seq) << "width " << c.w;
    }
}

TEST (EditorLayout, NothingIsNegativeInATinyWindow)
{
    // A zero by zero window is the smallest input, and every rectangle must still have
    // non-negative sides.
    const auto l = EditorLayout::compute (0, 0, true);
    for (const auto& r : {l.topBar, l.waveform, l.enginePanel, l.bottomPanel, l.keyboard, l.tabs[0]})
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
}

TEST (EditorLayout, EnginePanelKeepsItsHeightAtEveryWindowHeight)
{
    // ASSERT ends the test at the first failing height instead of reporting the same fault for
    // each of some 2400 mode and height pairs.
    for (const bool modern : {false, true})
        for (int h = 756; h <= 1960; ++h)
        {
            const auto l = EditorLayout::compute (1280, h, modern);
            ASSERT_GE (l.enginePanel.getHeight(), EditorLayout::minEnginePanelHeight) << h;
            ASSERT_EQ (l.bottomPanel.getHeight(), 180) << h;
            ASSERT_GE (l.keyboard.getHeight(), EditorLayout::minKeyboardHeight) << h;
            ASSERT_EQ (l.keyboard.getBottom(), h) << h;
        }
    // Where there is room the keyboard keeps its fifth of the height.
    EXPECT_EQ (EditorLayout::compute (1280, 980, false).keyboard.getHeight(), 196);
    EXPECT_EQ (EditorLayout::compute (1280, 880, false).keyboard.getHeight(), 176);
}
