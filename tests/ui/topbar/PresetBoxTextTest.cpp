// The preset box's text keeps its letters' shapes: a name too long for the box ends in an
// ellipsis before the arrow, as the browser's rows do, instead of being squeezed against it.
#include "ui/GlyphRecorder.h"
#include "ui/Snapshot.h"
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/shell/BrennikUi.h"
#include "ui/topbar/TopBarSupport.h"

#include <gtest/gtest.h>

using PresetBoxText = topbartest::TopBarFixture;

TEST_F (PresetBoxText, ALongNameEndsInAnEllipsisBeforeTheArrow)
{
    // Text is drawn by this look-and-feel. It is detached at the end so the bar holds no pointer
    // to this local object once it goes out of scope.
    vesk::ui::BrennikLookAndFeel look;
    bar->setLookAndFeel (&look);
    auto& box = bar->presetBox;
    const auto font = vesk::ui::labelFont (13.0f);
    // The glyph number of "." in the box's 13-point label font, used to recognise a three-dot
    // ellipsis among the painted glyphs.
    const auto dot = glyphs::of (font, ".").front();
    // The test takes the arrow to start 17 pixels in from the box's right edge. Ink must end 2
    // pixels before that point.
    const auto arrowLeft = (float)box.getWidth() - 17.0f;

    struct Case
    {
        juce::String name;
        bool cut;
    };
    // One short name that must be drawn whole, and two long ones that must be cut.
    const Case cases[] = {{"Glass Lead", false},
                          {"An Uncommonly Long Name For A Preset With Many Words", true},
                          {"Supercalifragilisticexpialidocious-Arpeggio-Bass-Layered-Version-2", true}};
    for (const auto& c : cases)
    {
        bar->selectPreset (addUserPreset (c.name));
        ASSERT_EQ (box.getText(), c.name);
        const auto drawn = glyphs::painted (box);
        ASSERT_FALSE (drawn.empty()) << c.name;
        const auto whole = glyphs::of (font, c.name);
        for (const auto& g : drawn)
        {
            // A horizontal scale of 1 means each glyph is drawn at its natural width, not narrowed
            // to fit.
            EXPECT_FLOAT_EQ (g.horizontalScale, 1.0f) << c.name << ": squeezed";
            EXPECT_LT (g.ink.getRight(), arrowLeft - 2.0f) << c.name << ": ink reaches the arrow";
        }
        const auto numbers = glyphs::numbers (drawn);
        if (!c.cut)
        {
            EXPECT_EQ (numbers, whole) << c.name;
            continue;
        }
        // A cut name must end in three dot glyphs, and every glyph before them must match the
        // start of the full name's glyph run.
        ASSERT_GE (numbers.size(), 6u) << c.name;
        EXPECT_EQ (std::vector<int> (numbers.end() - 3, numbers.end()), std::vector<int> (3, dot))
            << c.name << ": ends in an ellipsis";
        const std::vector<int> kept (numbers.begin(), numbers.end() - 3);
        EXPECT_EQ (kept, std::vector<int> (whole.begin(), whole.begin() + (long)kept.size()))
            << c.name << ": the name's beginning";
    }
    // Stores a rendering of the box under a fixed snapshot name.
    EXPECT_TRUE (snapshot::write ("preset-box-long-name", snapshot::render (box)));
    bar->setLookAndFeel (nullptr);
}
