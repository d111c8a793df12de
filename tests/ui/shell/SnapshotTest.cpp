// One test per picture of the editor in build-tests/snapshots/ (scripts/snapshots.sh), each
// with a few pixels checked against the colours the painting gives there.
#include "ui/Snapshot.h"
#include "ui/FakePlatform.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

using vesk::ui::Palette;

namespace
{
struct EditorSnapshot : testing::Test
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;

    // The editor opens before it is resized, and messages are pumped after the resize so its
    // layout settles before anything is rendered. The default 1280x980 is the size that the
    // Classic test asserts for its picture.
    BrennikEditor& open (int width = 1280, int height = 980)
    {
        auto& e = f.open();
        e.setSize (width, height);
        uitest::pumpMessages();
        return e;
    }

    juce::Image shoot (const char* name)
    {
        // The picture is rendered at the editor's own scale, so at 1.5 a 1280x980 editor gives
        // 1920x1470 pixels. A failed write is reported, but the image is still returned so that
        // the pixel checks run.
        const auto image = snapshot::render (*f.editor, f.editor->currentScale);
        EXPECT_TRUE (snapshot::write (name, image));
        return image;
    }

    // The window's background at a row, as the editor paints it.
    juce::Colour background (int y) const
    {
        const auto h = static_cast<float> (f.editor->getHeight());
        const auto gradient = juce::ColourGradient::vertical (Palette::background.brighter (0.04f), 0.0f,
                                                              Palette::background.darker (0.1f), h);
        // The colour is sampled at the pixel's centre, as a fraction of the height. In a 980-tall
        // editor, row 490 reads at 490.5/980 ≈ 0.5005, just past the middle of the gradient.
        return gradient.getColourAtPosition ((static_cast<double> (y) + 0.5) / h);
    }

    // Tab row, tab fill and keys of a picture taken at scale 1.
    void probeTabsAndKeys (const juce::Image& image)
    {
        // Component coordinates match image pixels only at scale 1, which is why the Scale150 test
        // does not call this probe.
        const auto& e = *f.editor;
        const auto tabY = e.seqTabButton.getBounds().getCentreY();
        // The point 40 px right of the Seq tab is expected to show only the window background.
        const auto rightOfSeq = e.seqTabButton.getRight() + 40;
        EXPECT_PIXEL (image, rightOfSeq, tabY, background (tabY));
        // The Fx tab is probed 6 px inside its left edge, where its fill is primary at 45% alpha
        // over the background.
        EXPECT_PIXEL (image, e.fxTabButton.getX() + 6, tabY,
                      background (tabY).overlaidWith (Palette::primary.withAlpha (0.45f)));

        const auto& kb = e.keyboard;
        // Key rectangles are relative to the keyboard, so the keyboard's position is added to get
        // picture coordinates. Key 36 is read 6 px in from its left and bottom edges.
        const auto white = kb.getRectangleForKey (36).toNearestInt() + kb.getPosition();
        EXPECT_PIXEL (image, white.getX() + 6, white.getBottom() - 6, Palette::keyWhite);
        const auto black = kb.getRectangleForKey (37) + kb.getPosition().toFloat();
        // The black key is read one sixteenth of its height above its bottom edge; a 64 px tall
        // key gives a point 4 px above the edge.
        const auto blackY = juce::roundToInt (black.getBottom() - black.getHeight() / 16.0f);
        EXPECT_PIXEL (image, juce::roundToInt (black.getCentreX()), blackY, Palette::keyBlack);
    }
};
} // namespace

TEST_F (EditorSnapshot, Classic)
{
    open();
    const auto image = shoot ("classic");
    ASSERT_EQ (image.getWidth(), 1280);
    ASSERT_EQ (image.getHeight(), 980);
    probeTabsAndKeys (image);

    // The top bar's row separators over its own vertical gradient.
    const auto barGradient = juce::ColourGradient::vertical (Palette::surface.brighter (0.06f), 0.0f,
                                                             Palette::surface.darker (0.18f), 132.0f);
    // The bar's gradient spans rows 0 to 132, so row 33 reads the gradient at 33.5/132 ≈ 0.254,
    // with the separator colour laid over it.
    for (int y : {33, 63})
        EXPECT_PIXEL (
            image, 640, y,
            barGradient.getColourAtPosition ((y + 0.5) / 132.0).overlaidWith (Palette::outlineDim.withAlpha (0.45f)));
}

TEST_F (EditorSnapshot, Modern)
{
    // The engine is set before the editor opens, so the editor is built in the Modern mode.
    uitest::setParameter (f.processor, "engineMode", 1.0f);
    open();
    probeTabsAndKeys (shoot ("modern"));
}

TEST_F (EditorSnapshot, Classic1280x756)
{
    open (1280, 756);
    probeTabsAndKeys (shoot ("classic-1280x756"));
}

TEST_F (EditorSnapshot, Classic2560x1960)
{
    open (2560, 1960);
    probeTabsAndKeys (shoot ("classic-2560x1960"));
}

TEST_F (EditorSnapshot, Classic1000x499)
{
    open (1000, 499);
    probeTabsAndKeys (shoot ("classic-1000x499"));
}

TEST_F (EditorSnapshot, Scale150)
{
    // The setting is written before opening so the new editor starts at 1.5 scale. The size checks
    // below are 1280x980 × 1.5.
    BrennikEditor::writeSetting ("uiScale", "1.5");
    open();
    const auto image = shoot ("scale-150");
    EXPECT_EQ (image.getWidth(), 1920);
    EXPECT_EQ (image.getHeight(), 1470);
}

TEST_F (EditorSnapshot, Vrc6)
{
    // The VRC6 parameter is set before opening, and the test then checks that the channel strips
    // show it.
    uitest::setParameter (f.processor, "vrc6Enabled", 1.0f);
    auto& e = open();
    EXPECT_TRUE (e.channelStrips.vrc6Visible);
    probeTabsAndKeys (shoot ("vrc6"));
}
