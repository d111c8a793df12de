// Pictures of the bottom bars in the editor (build-tests/snapshots/), with a lamp and a veil checked.
#include "ui/FakePlatform.h"
#include "ui/Snapshot.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

namespace
{
using vesk::ui::Palette;

struct BarSnapshot : testing::Test
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;

    // Opens the editor at 1280 by 980 and selects the bottom tab. It pumps messages so that layout
    // and painting finish before the picture is rendered and written. The picture is returned even
    // if writing it fails.
    juce::Image shoot (const char* name, int tab)
    {
        auto& e = f.open();
        e.setSize (1280, 980);
        e.setBottomTab (tab);
        uitest::pumpMessages();
        const auto image = snapshot::render (e);
        EXPECT_TRUE (snapshot::write (name, image));
        return image;
    }

    // A pixel of the bar's own coordinates in the picture.
    static juce::Colour at (const juce::Image& image, const juce::Component& bar, int x, int y)
    {
        return image.getPixelAt (bar.getX() + x, bar.getY() + y);
    }
};

// The body colour with the background laid over it at alpha 0.55, which is the same veil checked
// in the bar's own unit tests.
const auto veiled = Palette::surfaceHi.overlaidWith (Palette::background.withAlpha (0.55f));
} // namespace

TEST_F (BarSnapshot, FxOffSections)
{
    uitest::setParameter (f.processor, "bcEnabled", 1.0f);
    uitest::setParameter (f.processor, "dlEnabled", 1.0f);
    const auto image = shoot ("fx-off-sections", 0);
    const auto& bar = f.editor->effectsBar;
    // The effects bar is 1280 wide, so each of its five sections is 256 wide; 604 + 180 ends it at
    // y 784.
    ASSERT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 604, 1280, 180));

    // Sections 0 and 3 show clear bodies and sections 1 and 4 show veiled ones, given the two
    // parameters set above.
    EXPECT_TRUE (snapshot::near (at (image, bar, 13, 20), Palette::hot));           // CRUSH lamp on
    EXPECT_TRUE (snapshot::near (at (image, bar, 256 + 13, 20), Palette::textDim)); // FILTER lamp off
    EXPECT_TRUE (snapshot::near (at (image, bar, 3, 100), Palette::surfaceHi));     // CRUSH body clear
    EXPECT_TRUE (snapshot::near (at (image, bar, 256 + 3, 100), veiled));           // FILTER body veiled
    EXPECT_TRUE (snapshot::near (at (image, bar, 768 + 3, 100), Palette::surfaceHi));
    EXPECT_TRUE (snapshot::near (at (image, bar, 1024 + 3, 100), veiled));
}

TEST_F (BarSnapshot, ModTab)
{
    uitest::setParameter (f.processor, "lfoEnabled", 1.0f);
    uitest::setParameter (f.processor, "arpEnabled", 1.0f);
    // Tab 1 shows the modulation bar. Its sections are 320 wide, so the two lit lamps sit at x 8
    // and 640 + 8.
    const auto image = shoot ("mod-tab", 1);
    const auto& bar = f.editor->modulationBar;
    ASSERT_TRUE (bar.isVisible());

    EXPECT_TRUE (snapshot::near (at (image, bar, 8, 20), Palette::hot));
    EXPECT_TRUE (snapshot::near (at (image, bar, 640 + 8, 20), Palette::hot));
    // Sections 1 and 3 are veiled and section 2 is clear.
    EXPECT_TRUE (snapshot::near (at (image, bar, 320 + 3, 100), veiled));
    EXPECT_TRUE (snapshot::near (at (image, bar, 960 + 3, 100), veiled));
    EXPECT_TRUE (snapshot::near (at (image, bar, 640 + 3, 100), Palette::surfaceHi));
}
