#include "ui/panels/WaveformDisplay.h"

#include "ui/shell/BrennikUi.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vesk
{
namespace
{
constexpr int ringSize = WaveformBuffer::size;
constexpr float amplitudeScale = 0.45f; // of the height, for a sample of 1
constexpr float introPeriod = 48.0f;    // pixels per period of the start-up square wave
constexpr int gridSpacing = 64;
const char* const introWord = "BRENNIK";
} // namespace

WaveformDisplay::WaveformDisplay (WaveformBuffer& ring)
    : buffer (ring)
{
    startTimerHz (30);
}

WaveformDisplay::~WaveformDisplay()
{
    stopTimer();
}

void WaveformDisplay::resized()
{
    idleMaskValid = false;
}

void WaveformDisplay::timerCallback()
{
    if (introTicks > 0)
    {
        --introTicks;
        introScroll += 0.8f;
        introPhase += 0.012f;
    }
    repaint();
}

void WaveformDisplay::paintBackground (juce::Graphics& g, float W, float H, bool withGrid)
{
    using ui::Palette;
    const float cx = W * 0.5f;
    const float cy = H * 0.5f;

    g.setGradientFill (juce::ColourGradient (Palette::waveGlow.withAlpha (0.18f), cx, cy,
                                             Palette::waveDark.withAlpha (0.95f), W, H, true));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 4.0f);
    g.setColour (Palette::outlineDim.withAlpha (0.6f));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (W - 1.0f, 0.0f), std::max (H - 1.0f, 0.0f), 4.0f, 0.8f);

    if (!withGrid)
        return;

    const float A = amplitudeScale * H;
    const float gl = 4.0f;
    const float gr = W - 4.0f;
    g.setColour (Palette::outline.withAlpha (0.2f));
    g.fillRect (gl, cy, gr - gl, 1.0f);
    g.setColour (Palette::outline.withAlpha (0.1f));
    g.fillRect (gl, cy - A / 2.0f, gr - gl, 1.0f);
    g.fillRect (gl, cy + A / 2.0f, gr - gl, 1.0f);
    for (float x = gl + (float)gridSpacing; x < gr; x += (float)gridSpacing)
        g.fillRect (x, 4.0f, 1.0f, H - 8.0f);
}

void WaveformDisplay::paint (juce::Graphics& g)
{
    using ui::Palette;

    const float W = (float)getWidth();
    const float H = (float)getHeight();
    const float cy = H * 0.5f;

    if (W < 2.0f || H < 2.0f)
    {
        paintBackground (g, W, H, false);
        return;
    }

    // The background, frame and grid never change at a given size. On an unscaled context they
    // are drawn once into an image and copied pixel for pixel in every later frame.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        if (background.getWidth() != getWidth() || background.getHeight() != getHeight())
        {
            background = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
            juce::Graphics layer (background);
            paintBackground (layer, W, H, true);
        }
        g.setOpacity (1.0f); // an image is drawn at the context's current opacity
        g.drawImageAt (background, 0, 0);
    }
    else
    {
        paintBackground (g, W, H, true);
    }

    if (!idleMaskValid)
        computeIdleMask();

    // One sample per column, the newest at the right end of the copied span.
    const int N = (int)W;
    displaySamples.resize ((size_t)N, 0.0f);
    const int M = std::min (N, ringSize);
    const int writeIndex = buffer.writeIndex.load (std::memory_order_relaxed);
    const int start = (writeIndex - M + ringSize) & (ringSize - 1);
    for (int j = 0; j < M; ++j)
        displaySamples[(size_t)j] =
            buffer.samples[(size_t)((start + j) & (ringSize - 1))].load (std::memory_order_relaxed);

    const float A = amplitudeScale * H;
    const float t = introTicks > introFadeTicks ? 1.0f : (float)introTicks / (float)introFadeTicks;
    const float duty = 0.5f + 0.22f * std::sin (introPhase);

    // The trace is rasterised at the context's pixel density and drawn 1:1 onto its pixels. The
    // renderer copies an image without resampling when its scale is within 0.2 % of 1.
    float density = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!(density > 0.0f) || std::abs (density - 1.0f) < 0.002f)
        density = 1.0f;
    const float deviceHeight = H * density;

    traceRows.resize ((size_t)N);
    for (int j = 0; j < N; ++j)
    {
        float s = displaySamples[(size_t)j];
        if (t > 0.0f)
        {
            const float u = (introScroll + (float)j) / introPeriod;
            const float f = u - std::floor (u);
            const float sign = duty > f ? 1.0f : -1.0f;
            const float level = (size_t)j < idleMask.size() ? 0.5f * idleMask[(size_t)j] + 0.12f : 0.12f;
            s = s * (1.0f - t) + sign * level * t;
        }
        // A non-finite sample (a broken voice) is drawn on the centre line: the rasteriser must
        // never see a non-finite coordinate.
        const float y = std::isfinite (s) ? juce::jlimit (0.0f, H, cy - s * A) : cy;
        traceRows[(size_t)j] = y * density;
    }

    const float glow = 1.0f - 0.35f * t;
    const ui::GlowTrace::Layer layers[] = {
        {5.0f * density, Palette::primary.withAlpha (0.1f * glow)},
        {2.8f * density, Palette::primary.withAlpha (0.25f * glow)},
        {1.4f * density, Palette::hot.withAlpha (juce::jlimit (0.55f, 1.0f, glow))},
    };
    const auto band = trace.render (traceRows.data(), N, density, layers, (int)std::size (layers),
                                    (int)std::ceil (W * density), (int)std::ceil (deviceHeight));
    if (!band.isEmpty())
    {
        g.setOpacity (1.0f);
        // Unscaled, only the rows the trace touches are copied. Scaled, the image goes whole, so
        // that no rounding of a band offset can push the copy off the pixel grid into resampling.
        if (density == 1.0f)
            g.drawImageAt (trace.getImage().getClippedImage (band), 0, band.getY());
        else
            g.drawImageTransformed (trace.getImage(), juce::AffineTransform::scale (1.0f / density));
    }

    juce::RectangleList<float> scanlines;
    for (float y = 1.0f; y < H; y += 2.0f)
        scanlines.addWithoutMerging ({0.0f, y, W, 1.0f});
    g.setColour (juce::Colours::black.withAlpha (0.1f));
    g.fillRectList (scanlines);
}

void WaveformDisplay::computeIdleMask()
{
    const int w = getWidth();
    const int h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    juce::Image word (juce::Image::SingleChannel, w, h, true);
    {
        juce::Graphics g (word);
        const auto font = ui::displayFont ((float)h * 0.55f);
        const float textWidth = std::max (font.getStringWidthFloat (introWord), 1.0f);
        const float sx = juce::jlimit (1.0f, 6.0f, 0.55f * (float)w / textWidth);
        g.addTransform (juce::AffineTransform::scale (sx, 1.0f));
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (introWord, juce::Rectangle<int> (0, 0, (int)((float)w / sx), h), juce::Justification::centred,
                    true);
    }

    std::vector<float> covered ((size_t)w, 0.0f);
    {
        const juce::Image::BitmapData pixels (word, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; y += 2)
        {
            const auto* row = pixels.getLinePointer (y);
            for (int x = 0; x < w; ++x)
                if (row[x * pixels.pixelStride] > 64)
                    covered[(size_t)x] = 1.0f;
        }
    }

    static constexpr float weights[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f};
    idleMask.assign ((size_t)w, 0.0f);
    for (int x = 0; x < w; ++x)
    {
        float sum = 0.0f;
        for (int k = -4; k <= 4; ++k)
            sum += weights[k + 4] * covered[(size_t)juce::jlimit (0, w - 1, x + k)];
        idleMask[(size_t)x] = sum / 25.0f;
    }
    idleMaskValid = true;
}
} // namespace vesk
