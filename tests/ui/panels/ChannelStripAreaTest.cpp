/*
 * Tests how the channel strip area splits its width among five or eight strips, shows or hides the
 * VRC6 strips, gives each strip its activity flag and paints the separator between the two chips.
 * It also checks one full editor snapshot and that every strip paints its opaque area whole. Each
 * test builds an AreaFixture at a given size, then reads strip bounds, recorded repaints or
 * rendered pixels.
 */
#include "ui/panels/ChannelStripArea.h"
#include "ui/FakePlatform.h"
#include "ui/Snapshot.h"
#include "ui/UiTestSupport.h"
#include "ui/panels/StripTestSupport.h"

using namespace striptest;
using vesk::ChannelStripArea;
using vesk::ChannelType;
using vesk::ui::Palette;
using R = juce::Rectangle<int>;

namespace
{
struct AreaFixture
{
    // window.hold creates the area at w by h, and area refers to the result. Members start in
    // declaration order, so processor and window exist before area needs them.
    explicit AreaFixture (int w = 1280, int h = 382)
        : area (window.hold (new ChannelStripArea (processor.apvts), w, h))
    {
    }

    vesk::ChannelStripComponent& strip (int i) { return area.getStrip (static_cast<ChannelType> (i)); }

    BrennikProcessor processor;
    PanelWindow window;
    ChannelStripArea& area;
};
} // namespace

TEST (ChannelStripArea, FiveStripsThenEightAtTheDefaultSize)
{
    AreaFixture f;
    EXPECT_FALSE (f.area.vrc6Visible);
    EXPECT_EQ (f.area.focusedChannel, -1);
    // Worked example: the inner width is 1280 - 8 = 1272. Five cells of 1272 / 5 = 254 leave 1272
    // - 4*254 = 256 for the last cell. Each strip is its cell less 2 px on each side, so it is 250
    // wide (252 for the last) at x = 6 + 254i. Its height is 382 - 8 = 374, starting at y 4.
    const int fiveX[] = {6, 260, 514, 768, 1022};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (f.strip (i).isVisible());
        EXPECT_EQ (f.strip (i).getBounds(), R (fiveX[i], 4, i == 4 ? 252 : 250, 374)) << i;
    }
    for (int i = 5; i < 8; ++i)
        EXPECT_FALSE (f.strip (i).isVisible());

    f.area.setVrc6Visible (true);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE (f.strip (i).isVisible());
        // With eight strips, 1272 / 8 = 159 divides exactly, giving 155-wide strips at 6 + 159i.
        EXPECT_EQ (f.strip (i).getBounds(), R (6 + 159 * i, 4, 155, 374)) << i;
    }

    // Hidden again, the VRC6 strips keep their last bounds.
    f.area.setVrc6Visible (false);
    // The first chip's strips are laid out again for five columns, while strip 7 keeps its
    // eight-column place 6 + 159*7 = 1119.
    EXPECT_EQ (f.strip (4).getBounds(), R (1022, 4, 252, 374));
    EXPECT_FALSE (f.strip (7).isVisible());
    EXPECT_EQ (f.strip (7).getBounds(), R (1119, 4, 155, 374));
    EXPECT_EQ (f.area.focusedChannel, -1);
}

TEST (ChannelStripArea, OnlyTheLastStripTakesTheRemainder)
{
    struct Case
    {
        int width;
        bool vrc6;
        int cellWidth, lastWidth;
    };
    // Each case uses the inner width w - 8. For 1276 / 5 = 255 the last cell is 1276 - 4*255 =
    // 256. For 1279 / 8 = 159 it is 1279 - 7*159 = 166. For 24 / 5 = 4 it is 8, and for 39 / 8 = 4
    // it is 11. At width 8 nothing is left, and strip widths below 0 clamp to 0.
    const Case cases[] = {
        {1284, false, 255, 256}, {1287, true, 159, 166}, {32, false, 4, 8}, {47, true, 4, 11}, {8, true, 0, 0}};
    for (const auto& c : cases)
    {
        AreaFixture f (c.width, 100);
        f.area.setVrc6Visible (c.vrc6);
        const int n = c.vrc6 ? 8 : 5;
        for (int i = 0; i < n - 1; ++i)
            EXPECT_EQ (f.strip (i).getBounds(), R (4 + c.cellWidth * i + 2, 4, std::max (0, c.cellWidth - 4), 92))
                << c.width << " strip " << i;
        EXPECT_EQ (f.strip (n - 1).getBounds(), R (4 + c.cellWidth * (n - 1) + 2, 4, std::max (0, c.lastWidth - 4), 92))
            << c.width;
    }
}

TEST (ChannelStripArea, SettingTheSameVisibilityLaysOutAndPaintsNothing)
{
    AreaFixture f;
    f.area.setVrc6Visible (true);
    auto& repaints = recordRepaints (f.area);
    // Moving strip 0 by hand shows whether a layout ran. A repeated setVrc6Visible(true) leaves it
    // at 0,0,10,10, while a real change puts it back in its five-strip place.
    f.strip (0).setBounds (0, 0, 10, 10);
    repaints.areas.clear();

    f.area.setVrc6Visible (true);
    EXPECT_EQ (f.strip (0).getBounds(), R (0, 0, 10, 10));
    EXPECT_TRUE (repaints.areas.empty());

    f.area.setVrc6Visible (false);
    EXPECT_EQ (f.strip (0).getBounds(), R (6, 4, 250, 374));
    EXPECT_FALSE (repaints.areas.empty());
}

TEST (ChannelStripArea, EachStripWatchesItsOwnActivityFlag)
{
    AreaFixture f;
    // Only element 3 of the processor's array is set, so only strip 3 reporting active shows that
    // each strip reads its own element.
    f.area.setActivityFlags (f.processor.channelActive.data());
    f.processor.channelActive[3] = true;
    for (int i = 0; i < 8; ++i)
        Access::tick (f.strip (i));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (Access::lastActive (f.strip (i)), i == 3) << i;
}

TEST (ChannelStripArea, SeparatorBetweenTheChipsOnlyWithTheVrc6Strips)
{
    AreaFixture f;
    const auto line = Palette::background.overlaidWith (Palette::vrc6Accent.withAlpha (0.85f));

    auto image = f.window.snapshot();
    // Without VRC6, strip 3 ends at 1018 and strip 4 starts at 1022, so columns 1019 and 1020 lie
    // in the bare gap.
    EXPECT_PIXEL (image, 1019, 191, Palette::background); // the gap between the last two strips
    EXPECT_PIXEL (image, 1020, 191, Palette::background);

    f.area.setVrc6Visible (true);
    image = f.window.snapshot();
    // With eight strips, strip 4 ends at 797 and strip 5 starts at 801. The two-pixel separator
    // fills 799 and 800 and is fully transparent on the top row.
    for (int x : {799, 800})
    {
        EXPECT_PIXEL (image, x, 191, line);
        EXPECT_PIXEL (image, x, 100, line);
        EXPECT_PIXEL (image, x, 0, Palette::background.overlaidWith (Palette::vrc6Accent.withAlpha (0.0f)));
    }
    EXPECT_PIXEL (image, 798, 191, Palette::background);
    // Fading in over the top 15 %: at row 28 about half as strong (the gradient's table rounds a little).
    EXPECT_TRUE (
        snapshot::near (image.getPixelAt (799, 28),
                        Palette::background.overlaidWith (Palette::vrc6Accent.withAlpha (0.85f * 28.5f / 57.3f)), 4));
}

// The editor with the VRC6 strips, pulse 1 playing with its details open.
TEST (StripSnapshot, PulseDetails)
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;
    uitest::setParameter (f.processor, "vrc6Enabled", 1.0f);
    uitest::setParameter (f.processor, "p2Enabled", 0.0f);
    auto& e = f.open();
    auto& strips = e.channelStrips;
    auto& pulse1 = strips.getStrip (ChannelType::pulse1);
    Access::detailsButton (pulse1).setToggleState (true, juce::sendNotification);
    f.processor.channelActive[0] = true;
    Access::tick (pulse1);

    const auto image = snapshot::render (e);
    EXPECT_TRUE (snapshot::write ("pulse-details", image));

    const auto origin = strips.getPosition() + pulse1.getPosition();
    EXPECT_PIXEL (image, origin.x + 23, origin.y + 22, Palette::primary); // on lamp, glowing
    const auto pulse2 = strips.getPosition() + strips.getStrip (ChannelType::pulse2).getPosition();
    EXPECT_PIXEL (image, pulse2.x + 21, pulse2.y + 20, Palette::surface.darker (0.3f)); // off lamp
    EXPECT_EQ (Access::sweepShiftSlider (pulse1).getHeight(), 22);
    EXPECT_TRUE (Access::sweepShiftSlider (pulse1).isVisible());

    const int separatorY = strips.getY() + 191;
    const auto behind = e.getLocalBounds().getHeight();
    const auto gradient = juce::ColourGradient::vertical (
        Palette::background.brighter (0.04f), 0.0f, Palette::background.darker (0.1f), static_cast<float> (behind));
    // The editor background is a vertical gradient over its whole height. The expected separator
    // colour is that gradient sampled at the centre of row 191 of the strip area, with the accent
    // at 0.85 laid over it.
    const auto back = gradient.getColourAtPosition ((separatorY + 0.5) / behind);
    EXPECT_PIXEL (image, 799, separatorY, back.overlaidWith (Palette::vrc6Accent.withAlpha (0.85f)));
    EXPECT_PIXEL (image, 800, separatorY, back.overlaidWith (Palette::vrc6Accent.withAlpha (0.85f)));
}

// The window leaves the strips' opaque area out of its background: every pixel of it must be
// painted opaque by the strip, at the window's scales, with the details open or closed.
TEST (ChannelStripArea, StripsPaintTheirOpaqueAreaWhole)
{
    AreaFixture f;
    f.area.setVrc6Visible (true);
    Access::detailsButton (f.strip (0)).setToggleState (true, juce::sendNotification);
    for (const float scale : {1.0f, 1.25f, 2.0f})
        for (int i = 0; i < 8; ++i)
        {
            auto& strip = f.strip (i);
            // The opaque area must be the strip inset by 3 px. Each logical pixel is read at
            // x*scale, y*scale, so at 1.25 pixel 4,4 reads image pixel 5,5, and any alpha below
            // 255 counts.
            const auto area = strip.opaqueArea();
            ASSERT_FALSE (area.isEmpty());
            EXPECT_EQ (area.getBounds(), R (3, 3, strip.getWidth() - 6, strip.getHeight() - 6));
            const auto image = strip.createComponentSnapshot (strip.getLocalBounds(), true, scale);
            int transparent = 0;
            for (const auto& r : area)
                for (int y = r.getY(); y < r.getBottom(); ++y)
                    for (int x = r.getX(); x < r.getRight(); ++x)
                        if (image.getPixelAt (juce::roundToInt ((float)x * scale), juce::roundToInt ((float)y * scale))
                                .getAlpha() != 255)
                            ++transparent;
            EXPECT_EQ (transparent, 0) << "strip " << i << " at " << scale;
        }
}
