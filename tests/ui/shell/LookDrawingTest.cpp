// What the look-and-feel paints where its drawing depends on state: menu rows and combo boxes.
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/shell/BrennikUi.h"

#include "ui/Snapshot.h"

#include <gtest/gtest.h>

using namespace vesk::ui;

namespace
{
const auto blank = juce::Colour (0xff000000);

juce::Image menuItem (bool active, bool highlighted, bool ticked, bool hasSubMenu = false)
{
    BrennikLookAndFeel look;
    juce::Image image (juce::Image::RGB, 200, 24, true);
    juce::Graphics g (image);
    g.fillAll (blank);
    look.drawPopupMenuItem (g, {0, 0, 200, 24}, false, active, highlighted, ticked, hasSubMenu, "Item", {}, nullptr,
                            nullptr);
    return image;
}
} // namespace

TEST (LookDrawing, PopupMenuRows)
{
    EXPECT_PIXEL (menuItem (true, true, false), 2, 2, Palette::primaryDim);
    EXPECT_PIXEL (menuItem (false, true, false), 2, 2, blank) << "an inactive row gets no highlight";

    // The tick column spans x 10-24: its dot sits at (17, 12), 8 px across.
    EXPECT_PIXEL (menuItem (true, false, true), 17, 12, Palette::secondary);
    EXPECT_PIXEL (menuItem (true, false, false), 17, 12, blank);
    EXPECT_PIXEL (menuItem (true, false, true), 17, 4, blank);

    // A sub-menu's arrow points right at the right end, 10 px in; other rows have none.
    const auto row = menuItem (true, false, false);
    for (int x = 170; x < 200; ++x)
        EXPECT_PIXEL (row, x, 12, blank);
    const auto parent = menuItem (true, false, false, true);
    EXPECT_PIXEL (parent, 184, 12, Palette::textPrimary);
    EXPECT_PIXEL (parent, 184, 6, blank);
    EXPECT_PIXEL (parent, 192, 12, blank);
    EXPECT_PIXEL (menuItem (false, false, false, true), 184, 12, Palette::textDim) << "dim with its row";
}

TEST (LookDrawing, ComboBoxWithoutFocus)
{
    BrennikLookAndFeel look;
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setBounds (0, 0, 120, 26);
    const auto draw = [&]
    {
        juce::Image image (juce::Image::RGB, 120, 26, true);
        juce::Graphics g (image);
        look.drawComboBox (g, 120, 26, false, 0, 0, 120, 26, box);
        return image;
    };
    // The 1-px outline is centred on the box's edge at y = 1, half over the fill.
    const auto edge = [] (juce::Colour line) { return Palette::surfaceHi.interpolatedWith (line, 0.5f); };

    const auto unfocused = draw();
    EXPECT_PIXEL (unfocused, 60, 1, edge (Palette::outline));
    EXPECT_PIXEL (unfocused, 60, 13, Palette::surfaceHi);
    EXPECT_PIXEL (unfocused, 120 - 1 - 16 + 3, 12, Palette::primary) << "the arrow";

    box.setLookAndFeel (nullptr);
}
