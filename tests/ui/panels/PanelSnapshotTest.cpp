// Pictures of the Modern panel and the oscilloscope in the editor (build-tests/snapshots/), each
// with a few pixels checked.
#include "ui/FakePlatform.h"
#include "ui/Snapshot.h"
#include "ui/UiTestSupport.h"
#include "ui/panels/BarTestSupport.h"
#include "ui/panels/PanelTestAccess.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vesk::ui::Palette;

struct PanelSnapshot : testing::Test
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;

    BrennikEditor& open (bool modern)
    {
        uitest::setParameter (f.processor, "engineMode", modern ? 1.0f : 0.0f);
        auto& e = f.open();
        e.setSize (1280, 980);
        uitest::pumpMessages();
        return e;
    }

    juce::Image shoot (const char* name)
    {
        const auto image = snapshot::render (*f.editor);
        EXPECT_TRUE (snapshot::write (name, image));
        return image;
    }

    static int traceRow (const juce::Image& image, const juce::Component& scope, int x)
    {
        return scopeTraceRow (image, scope.getBounds(), x);
    }
};

using ModernSnapshot = PanelSnapshot;
using ScopeSnapshot = PanelSnapshot;

TEST_F (ModernSnapshot, EnvelopeHandleHovered)
{
    auto& e = open (true);
    auto& panel = e.modernPanel;
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 158, 1280, 416));
    bartest::DesktopWindow window (e, 1280, 980);
    const auto handles = panel.computeEnvHandles();
    const auto hovered = (handles.points[1] + panel.getPosition().toFloat()).roundToInt();
    window.release (hovered); // a move: no button is held
    ASSERT_EQ (vesk::ModernPanelTestAccess (panel).hoverHandle(), 1);
    uitest::pumpMessages();
    const auto image = shoot ("modern-env-hover");

    const auto at = [&] (juce::Point<float> p, int dx, int dy)
    { return image.getPixelAt (panel.getX() + juce::roundToInt (p.x) + dx, panel.getY() + (int)p.y + dy); };
    // A hovered handle is a disc of radius 5 in a red halo; the others are discs of radius 3.
    EXPECT_TRUE (snapshot::near (at (handles.points[1], 0, 0), Palette::secondary));
    EXPECT_TRUE (snapshot::near (at (handles.points[1], 0, -4), Palette::secondary));
    EXPECT_TRUE (snapshot::near (at (handles.points[0], 0, 0), Palette::secondary));
    EXPECT_FALSE (snapshot::near (at (handles.points[0], 0, -4), Palette::secondary, 40));
    const auto halo = at (handles.points[1], 0, -7);
    const auto plain = at (handles.points[0], 0, -7);
    EXPECT_GT (halo.getRed() - halo.getGreen(), plain.getRed() - plain.getGreen() + 30);

    // The four section frames' accent strip runs across the panel's top.
    EXPECT_TRUE (snapshot::near (image.getPixelAt (9, panel.getY() + 5), Palette::primary, 6));
}

TEST_F (ScopeSnapshot, Intro)
{
    auto& e = open (false);
    auto& scope = e.waveformDisplay;
    ASSERT_EQ (scope.getBounds(), juce::Rectangle<int> (4, 134, 1272, 56));
    vesk::WaveformDisplayTestAccess::tick (scope,
                                           vesk::WaveformDisplayTestAccess::introTicks (scope) - 85); // 20 ticks in
    const auto image = shoot ("scope-intro");

    // The square wave stays close to the centre line away from the word and swings wide across it.
    int besideWord = 0;
    int acrossWord = 0;
    for (int x = 40; x < 200; ++x)
        besideWord = std::max (besideWord, std::abs (traceRow (image, scope, x) - 28));
    for (int x = 560; x < 710; ++x)
        acrossWord = std::max (acrossWord, std::abs (traceRow (image, scope, x) - 28));
    EXPECT_LE (besideWord, 5);
    EXPECT_GE (acrossWord, 12);
}

TEST_F (ScopeSnapshot, LiveTrace)
{
    // A fixed ring: a 25 % pulse of period 64 between 0.6 and -0.3.
    auto& ring = f.processor.scopeBuffer;
    for (int i = 0; i < vesk::WaveformBuffer::size; ++i)
        ring.samples[(size_t)i].store (i % 64 < 16 ? 0.6f : -0.3f);
    ring.writeIndex.store (0);

    auto& e = open (false);
    auto& scope = e.waveformDisplay;
    vesk::WaveformDisplayTestAccess::tick (scope, vesk::WaveformDisplay::introLength);
    const auto image = shoot ("scope-live");

    // Column j shows the sample 1272 - j slots before the write index: high where (j - 1272) mod 64 < 16.
    const auto high = [] (int j) { return ((j - 1272) % 64 + 64) % 64 < 16; };
    for (int j : {100, 108, 140, 600, 1200})
    {
        const float expected = 28.0f - (high (j) ? 0.6f : -0.3f) * 0.45f * 56.0f;
        EXPECT_NEAR (traceRow (image, scope, j), expected, 1.5f) << "column " << j;
    }
    // The hot core of the trace, and the dark background below it.
    const auto core = image.getPixelAt (scope.getX() + 108, scope.getY() + traceRow (image, scope, 108));
    EXPECT_GT (core.getRed(), 150);
    EXPECT_LT (core.getGreen(), 90);
    EXPECT_LT (image.getPixelAt (scope.getX() + 108, scope.getY() + 50).getRed(), 90);
}
} // namespace
