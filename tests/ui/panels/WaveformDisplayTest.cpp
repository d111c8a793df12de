/*
 * Tests for the waveform display that reads the processor's scope buffer. They check the intro
 * animation's timing and its crossfade into the live trace, the word mask and when it is rebuilt,
 * and how ring samples map to columns. They also cover clipping at the edges, the cached
 * background, degenerate sizes, and the trace's pixels against a path stroked three times as a
 * reference. The fixture writes samples straight into the shared buffer and paints the display
 * over black.
 */
#include "ui/panels/WaveformDisplay.h"
#include "ui/panels/PanelTestAccess.h"

#include "processor/BrennikProcessor.h"
#include "ui/shell/BrennikUi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

namespace
{
using Access = vesk::WaveformDisplayTestAccess;
using vesk::WaveformDisplay;

// The number of samples in the ring; sample indices are taken modulo it.
constexpr int ring = vesk::WaveformBuffer::size;

class Waveform : public ::testing::Test
{
protected:
    BrennikProcessor processor;
    // A reference into the processor, so samples written here are the ones the display reads.
    vesk::WaveformBuffer& buffer = processor.scopeBuffer;
    WaveformDisplay display{buffer};

    // At this size cy is 28 and the amplitude is 0.45 × 56 = 25.2, the numbers the tests below
    // use.
    void SetUp() override { display.setSize (1272, 56); }

    void fill (float value)
    {
        for (auto& s : buffer.samples)
            s.store (value);
    }

    juce::Image render()
    {
        // Over black, as the editor's dark background shows it.
        juce::Image image (juce::Image::RGB, std::max (1, display.getWidth()), std::max (1, display.getHeight()), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        display.paint (g);
        return image;
    }

    // Runs the whole intro, so later frames show only the live trace.
    void finishIntro() { Access::tick (display, WaveformDisplay::introLength); }
};

int traceRow (const juce::Image& image, int x)
{
    // Finds the trace's row in column x, searching the whole image.
    return scopeTraceRow (image, {0, 0, image.getWidth(), image.getHeight()}, x);
}

TEST_F (Waveform, IntroRunsFor105TicksThenStops)
{
    // One tick leaves 104 of the 105 and advances the scroll by 0.8 and the phase by 0.012. After
    // 105 ticks those reach 105 × 0.8 = 84 and 105 × 0.012 = 1.26.
    Access::tick (display, 1);
    EXPECT_EQ (Access::introTicks (display), 104);
    EXPECT_FLOAT_EQ (Access::introScroll (display), 0.8f);
    EXPECT_FLOAT_EQ (Access::introPhase (display), 0.012f);

    Access::tick (display, 104);
    EXPECT_EQ (Access::introTicks (display), 0);
    const float scroll = Access::introScroll (display);
    const float phase = Access::introPhase (display);
    EXPECT_NEAR (scroll, 84.0f, 1.0e-3f);
    EXPECT_NEAR (phase, 1.26f, 1.0e-4f);

    // Once the count is zero, further ticks leave the scroll and phase exactly as they were.
    Access::tick (display, 10);
    EXPECT_EQ (Access::introTicks (display), 0);
    EXPECT_EQ (Access::introScroll (display), scroll);
    EXPECT_EQ (Access::introPhase (display), phase);
}

TEST_F (Waveform, IntroCrossFadesIntoTheLiveTraceOverItsLast30Ticks)
{
    // A constant 1.0 puts the live trace at cy − A, about row 2.8, far from the intro's small
    // square wave.
    fill (1.0f);
    render(); // builds the word mask
    const auto& mask = Access::idleMask (display);
    ASSERT_EQ (mask.size(), 1272u);

    const float cy = 28.0f;
    const float A = 0.45f * 56.0f;
    int ticksSoFar = 0;
    // Weight 1 up to 75 ticks, then 1/30 less per tick, 0 from 105 on.
    for (const auto& [ticks, weight] : {std::pair{0, 1.0f}, {75, 1.0f}, {90, 0.5f}, {100, 1.0f / 6.0f}, {105, 0.0f}})
    {
        Access::tick (display, ticks - ticksSoFar);
        ticksSoFar = ticks;
        const auto image = render();

        // A column with no letters over it, away from the square wave's edges.
        const float duty = 0.5f + 0.22f * std::sin (0.012f * (float)ticks);
        int checked = 0;
        for (int x = 12; x < 60; ++x)
        {
            const float u = (0.8f * (float)ticks + (float)x) / 48.0f;
            const float f = u - std::floor (u);
            if (mask[(size_t)x] != 0.0f || std::abs (f - duty) < 0.06f || f < 0.06f || f > 0.94f)
                continue;
            const float sign = duty > f ? 1.0f : -1.0f;
            // Blends the live level 1.0 with the intro's ±0.12. At 90 ticks on a high half this
            // gives s = 0.5 + 0.06 = 0.56, so the row is 28 − 0.56 × 25.2 ≈ 13.9.
            const float s = 1.0f * (1.0f - weight) + sign * 0.12f * weight;
            EXPECT_NEAR (traceRow (image, x), cy - s * A, 1.5f) << "column " << x << " after " << ticks << " ticks";
            ++checked;
        }
        // Guards against the filter skipping nearly every column and the check passing vacuously.
        EXPECT_GT (checked, 20) << ticks;
    }
}

TEST_F (Waveform, WordMaskCoversTheMiddleOfTheStrip)
{
    render();
    ASSERT_TRUE (Access::idleMaskValid (display));
    const auto& mask = Access::idleMask (display);
    ASSERT_EQ (mask.size(), 1272u);
    // The first and last columns with any mask weight; the last one is found by searching from the
    // end.
    const auto first = (int)(std::find_if (mask.begin(), mask.end(), [] (float v) { return v > 0.0f; }) - mask.begin());
    const auto last =
        (int)(mask.rend() - std::find_if (mask.rbegin(), mask.rend(), [] (float v) { return v > 0.0f; })) - 1;
    // Centred and stretched: here six times its natural width, the most the stretch allows.
    EXPECT_NEAR ((first + last) / 2, 636, 8);
    EXPECT_GT (last - first, 1272 * 0.4);
    EXPECT_GT (*std::max_element (mask.begin(), mask.end()), 0.99f);
    EXPECT_LE (*std::max_element (mask.begin(), mask.end()), 1.0f);

    // A resize drops the mask; the next frame builds it for the new width.
    display.setSize (600, 56);
    EXPECT_FALSE (Access::idleMaskValid (display));
    render();
    EXPECT_EQ (Access::idleMask (display).size(), 600u);
}

TEST_F (Waveform, NewestSampleLandsInTheLastColumn)
{
    finishIntro();
    for (const int width : {300, 1272})
    {
        display.setSize (width, 56);
        // The newest sample is at index 49, and a sample of age a is at (49 − a) mod ring. For
        // example, age 60 lands at index ring − 11.
        buffer.writeIndex.store (50); // the copied span wraps round the ring's end
        for (int age = 0; age < ring; ++age)
            buffer.samples[(size_t)((50 - 1 - age + ring) % ring)].store ((float)age / (float)ring);
        render();

        const auto& columns = Access::displaySamples (display);
        ASSERT_EQ ((int)columns.size(), width);
        // The last column holds age 0, and column 0 holds age width − 1.
        for (int age = 0; age < width; ++age)
            ASSERT_EQ (columns[(size_t)(width - 1 - age)], (float)age / (float)ring) << "age " << age;
    }

    // On screen: the newest 100 samples high, the rest silent.
    display.setSize (1272, 56);
    fill (0.0f);
    for (int age = 0; age < 100; ++age)
        buffer.samples[(size_t)((50 - 1 - age + ring) % ring)].store (1.0f);
    const auto image = render();
    // Column 1221 shows age 50, inside the raised span; column 1121 shows age 150, in silence.
    EXPECT_NEAR (traceRow (image, 1271 - 50), 28.0f - 0.45f * 56.0f, 1.5f);
    EXPECT_NEAR (traceRow (image, 1271 - 150), 28.0f, 1.5f);
}

TEST_F (Waveform, ColumnsPastTheRingShowTheCentreLine)
{
    finishIntro();
    // With more columns than ring samples, the columns up to index 2047 hold samples and the rest
    // read zero and sit on the centre line.
    display.setSize (2100, 56);
    fill (0.9f);
    const auto image = render();
    const auto& columns = Access::displaySamples (display);
    ASSERT_EQ (columns.size(), 2100u);
    EXPECT_EQ (columns[2047], 0.9f);
    for (size_t j = 2048; j < columns.size(); ++j)
        ASSERT_EQ (columns[j], 0.0f) << j;
    EXPECT_NEAR (traceRow (image, 2000), 28.0f - 0.9f * 0.45f * 56.0f, 1.5f);
    EXPECT_NEAR (traceRow (image, 2070), 28.0f, 1.0f);
}

TEST_F (Waveform, SamplesBeyondTheScaleClipToTheEdges)
{
    finishIntro();
    // At height 200, cy is 100. So 1.05 gives 100 − 94.5 = 5.5, −1.05 gives 194.5, and ±1.2 clip
    // to rows 0 and 199.
    display.setSize (400, 200); // amplitude scale 90: 1.11 reaches the edge
    for (const auto& [value, row] : {std::pair{1.05f, 5.5f}, {1.2f, 0.0f}, {-1.05f, 194.5f}, {-1.2f, 199.0f}})
    {
        fill (value);
        const auto image = render();
        EXPECT_NEAR (traceRow (image, 200), row, 1.0f) << value;
    }
}

TEST_F (Waveform, CachedBackgroundLooksLikeOneDrawnInPlace)
{
    finishIntro();
    for (int i = 0; i < ring; ++i)
        buffer.samples[(size_t)i].store (0.7f * std::sin ((float)i * 0.04f));
    const auto cached = render();

    // A context with any scale but 1 draws the background directly every frame.
    juce::Image direct (juce::Image::RGB, 1272, 56, true);
    {
        juce::Graphics g (direct);
        g.fillAll (juce::Colours::black);
        // The scale is so close to 1 that pixels still line up within rounding, yet it still takes
        // the direct drawing path.
        g.addTransform (juce::AffineTransform::scale (1.00001f));
        display.paint (g);
    }
    int worst = 0;
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 1272; ++x)
        {
            const auto a = cached.getPixelAt (x, y);
            const auto b = direct.getPixelAt (x, y);
            worst = std::max ({worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                               std::abs (a.getBlue() - b.getBlue())});
        }
    // Allows up to 3 levels of difference per channel anywhere in the picture.
    EXPECT_LE (worst, 3);
}

TEST_F (Waveform, BelowTwoPixelsOnlyTheFrameIsDrawn)
{
    fill (1.0f);
    // A width or height below 2, including zero, gives no columns and no mask; 2 × 2 is the
    // smallest size that builds both.
    for (const auto size : {juce::Point<int> (1, 56), {1272, 1}, {0, 0}})
    {
        WaveformDisplay tiny (buffer);
        tiny.setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        tiny.paint (g);
        EXPECT_TRUE (Access::displaySamples (tiny).empty()) << size.toString();
        EXPECT_FALSE (Access::idleMaskValid (tiny)) << size.toString();
    }

    display.setSize (2, 2);
    render();
    EXPECT_EQ (Access::displaySamples (display).size(), 2u);
    EXPECT_TRUE (Access::idleMaskValid (display));
}
} // namespace

namespace
{
// The trace as a path through one point per column, stroked three times, as a reference for the
// display's own rasterisation: both pictures over black, background, grid and scanlines alike.
juce::Image strokedReference (int width, int height, const std::vector<float>& rows, float weight, float scale = 1.0f)
{
    // rows holds one y value per column in logical units; scale only enlarges the image and the
    // drawing.
    juce::Image image (juce::Image::RGB, juce::roundToInt ((float)width * scale),
                       juce::roundToInt ((float)height * scale), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.addTransform (juce::AffineTransform::scale (scale));
    Access::paintBackground (g, (float)width, (float)height);
    juce::Path path;
    for (size_t j = 0; j < rows.size(); ++j)
        if (j == 0)
            path.startNewSubPath (0.0f, rows[0]);
        else
            path.lineTo ((float)j, rows[j]);
    // The glow drops from 1 at weight 0 to 0.65 at weight 1, and the hot stroke's alpha never goes
    // below 0.55.
    const float glow = 1.0f - 0.35f * weight;
    using vesk::ui::Palette;
    for (const auto& [strokeWidth, colour] : {std::pair{5.0f, Palette::primary.withAlpha (0.1f * glow)},
                                              {2.8f, Palette::primary.withAlpha (0.25f * glow)},
                                              {1.4f, Palette::hot.withAlpha (juce::jlimit (0.55f, 1.0f, glow))}})
    {
        g.setColour (colour);
        g.strokePath (path,
                      juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
    // Darkens every odd row by 10% black over the full width, as scanlines.
    g.setColour (juce::Colours::black.withAlpha (0.1f));
    for (int y = 1; y < height; y += 2)
        g.fillRect (0.0f, (float)y, (float)width, 1.0f);
    return image;
}

struct TraceDifference
{
    double mean = 0.0; // per colour channel, over the pixels within 4 rows of the trace
    // The largest single-channel difference in the compared band.
    int worst = 0;
    double overTwenty = 0.0; // share of those pixels with a channel more than 20 levels off
};

TraceDifference compareTrace (const juce::Image& drawn, const juce::Image& reference, const std::vector<float>& rows,
                              float scale = 1.0f)
{
    TraceDifference d;
    long pixels = 0, far = 0;
    double sum = 0.0;
    const int n = (int)rows.size();
    for (int x = 0; x < drawn.getWidth(); ++x)
    {
        // Maps a device pixel back to its column; for example, at scale 2, x = 401 gives column
        // 200.
        const int column = std::min (n - 1, (int)((float)x / scale));
        float lo = rows[(size_t)column], hi = lo;
        // The band spans the lowest and highest rows within 3 columns on either side, plus 4 rows.
        // This keeps steep edges inside the band, while pixels away from the trace are not
        // compared.
        for (int j = std::max (0, column - 3); j <= std::min (n - 1, column + 3); ++j)
        {
            lo = std::min (lo, rows[(size_t)j]);
            hi = std::max (hi, rows[(size_t)j]);
        }
        for (int y = std::max (0, (int)((lo - 4.0f) * scale));
             y <= std::min (drawn.getHeight() - 1, (int)((hi + 4.0f) * scale)); ++y)
        {
            const auto a = drawn.getPixelAt (x, y);
            const auto b = reference.getPixelAt (x, y);
            const int channel[] = {std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                   std::abs (a.getBlue() - b.getBlue())};
            const int most = *std::max_element (std::begin (channel), std::end (channel));
            d.worst = std::max (d.worst, most);
            far += most > 20 ? 1 : 0;
            sum += (channel[0] + channel[1] + channel[2]) / 3.0;
            ++pixels;
        }
    }
    // The max with 1 avoids dividing by zero when no pixel fell inside a band.
    d.mean = sum / (double)std::max (pixels, 1L);
    d.overTwenty = (double)far / (double)std::max (pixels, 1L);
    return d;
}

TEST_F (Waveform, TraceLooksLikeThePathStrokedThreeTimes)
{
    const float H = 56.0f, cy = 28.0f, A = 0.45f * 56.0f;
    juce::Random random (11);
    const std::function<float (int)> signals[] = {
        // a chip pulse lead over a triangle bass
        [] (int i)
        {
            return ((i / 18) % 4 == 0 ? 0.5f : -0.2f) +
                   0.3f * (2.0f * std::abs (std::fmod ((float)i / 150.0f, 2.0f) - 1.0f) - 1.0f);
        },
        // white noise
        [&random] (int) { return random.nextFloat() * 1.2f - 0.6f; },
        // a sine with a ripple that turns at nearly every sample
        [] (int i) { return 0.8f * std::sin ((float)i * 0.05f) + 0.1f * std::sin ((float)i * 0.73f); },
        // clipped at both edges
        [] (int i) { return 1.6f * std::sin ((float)i * 0.02f); },
    };

    finishIntro();
    for (size_t which = 0; which < std::size (signals); ++which)
    {
        for (int i = 0; i < ring; ++i)
            buffer.samples[(size_t)i].store (signals[which](i));
        const auto drawn = render();
        std::vector<float> rows;
        for (const float s : Access::displaySamples (display))
            rows.push_back (juce::jlimit (0.0f, H, cy - s * A));
        // Weight 0 gives the full glow of the live trace.
        const auto d = compareTrace (drawn, strokedReference (1272, 56, rows, 0.0f), rows);
        EXPECT_LT (d.mean, 1.0) << "signal " << which;
        EXPECT_LT (d.overTwenty, 0.005) << "signal " << which << ", worst " << d.worst;
    }
}

TEST_F (Waveform, IntroTraceLooksLikeThePathStrokedThreeTimes)
{
    const float cy = 28.0f, A = 0.45f * 56.0f;
    fill (0.3f);
    for (const int ticks : {0, 90})
    {
        WaveformDisplay fresh (buffer);
        fresh.setSize (1272, 56);
        Access::tick (fresh, ticks);
        juce::Image drawn (juce::Image::RGB, 1272, 56, true);
        {
            juce::Graphics g (drawn);
            g.fillAll (juce::Colours::black);
            fresh.paint (g);
        }
        const auto& mask = Access::idleMask (fresh);
        // The same crossfade weight as above: 1 up to 75 ticks, then falling to 0 at 105.
        const float t = ticks > 75 ? (105.0f - (float)ticks) / 30.0f : 1.0f;
        const float duty = 0.5f + 0.22f * std::sin (Access::introPhase (fresh));
        std::vector<float> rows;
        for (int j = 0; j < 1272; ++j)
        {
            const float u = (Access::introScroll (fresh) + (float)j) / 48.0f;
            const float sign = duty > u - std::floor (u) ? 1.0f : -1.0f;
            // Under letters the mask raises the square wave by up to 0.5 on top of its base 0.12.
            const float s = 0.3f * (1.0f - t) + sign * (0.5f * mask[(size_t)j] + 0.12f) * t;
            rows.push_back (cy - s * A);
        }
        const auto d = compareTrace (drawn, strokedReference (1272, 56, rows, t), rows);
        EXPECT_LT (d.mean, 1.0) << ticks;
        EXPECT_LT (d.overTwenty, 0.005) << ticks << ", worst " << d.worst;
    }
}
TEST_F (Waveform, TraceIsDrawnAtTheContextsPixelDensity)
{
    const float cy = 28.0f, A = 0.45f * 56.0f;
    juce::Random random (5);
    // Alternates 40-sample blocks of noise and a sine, so both jagged and smooth stretches are
    // drawn.
    for (int i = 0; i < ring; ++i)
        buffer.samples[(size_t)i].store ((i / 40) % 2 == 0 ? random.nextFloat() * 1.2f - 0.6f
                                                           : 0.7f * std::sin ((float)i * 0.03f));
    finishIntro();
    display.setSize (400, 56);
    // The scale 1.5 puts column edges between device pixels, unlike 2.
    for (const float scale : {2.0f, 1.5f})
    {
        juce::Image drawn (juce::Image::RGB, juce::roundToInt (400.0f * scale), juce::roundToInt (56.0f * scale), true);
        {
            juce::Graphics g (drawn);
            g.fillAll (juce::Colours::black);
            g.addTransform (juce::AffineTransform::scale (scale));
            display.paint (g);
        }
        std::vector<float> rows;
        for (const float s : Access::displaySamples (display))
            rows.push_back (cy - s * A);
        const auto d = compareTrace (drawn, strokedReference (400, 56, rows, 0.0f, scale), rows, scale);
        EXPECT_LT (d.mean, 1.0) << scale;
        EXPECT_LT (d.overTwenty, 0.005) << scale << ", worst " << d.worst;
    }
}
} // namespace
