#include "ui/panels/GlowTrace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::ui
{
namespace
{
constexpr float samplesPerPixel = (float)GlowTrace::subColumns;
constexpr float outsideDisc = -1.0e30f; // a negative half-height: widens no span

// The sub-column samples whose centres lie in x0 .. x1, limited to 0 .. samples - 1.
struct SampleRange
{
    int first, last;

    SampleRange (float x0, float x1, int samples)
        : first (std::max (0, (int)std::ceil (x0 * samplesPerPixel - 0.5f)))
        , last (std::min (samples - 1, (int)std::floor (x1 * samplesPerPixel - 0.5f)))
    {
    }
};

inline float sampleX (int k)
{
    return ((float)k + 0.5f) / samplesPerPixel;
}
} // namespace

void GlowTrace::spanLayer (const float* ys, int count, float spacing, float radius, float* tops, float* bottoms)
{
    const int samples = samplesPerLayer;
    const auto include = [tops, bottoms] (int k, float top, float bottom)
    {
        tops[k] = std::min (tops[k], top);
        bottoms[k] = std::max (bottoms[k], bottom);
    };

    // Round joints: a disc round every inner vertex. When the vertices lie on sub-column
    // boundaries, every disc covers the same pattern of sub-columns and its heights are looked up.
    const float vertexStep = spacing * samplesPerPixel;
    if (vertexStep == std::floor (vertexStep))
    {
        const int reach = (int)std::ceil (radius * samplesPerPixel) + 1;
        discHeights.resize ((size_t)(2 * reach + 1));
        for (int m = -reach; m <= reach; ++m)
        {
            const float d = ((float)m + 0.5f) / samplesPerPixel;
            discHeights[(size_t)(m + reach)] =
                d * d <= radius * radius ? std::sqrt (radius * radius - d * d) : outsideDisc;
        }
        for (int j = 1; j < count - 1; ++j)
        {
            const int centre = j * (int)vertexStep;
            const float y = ys[j];
            const int first = std::max (-reach, -centre);
            const int last = std::min (reach, samples - 1 - centre);
            for (int m = first; m <= last; ++m)
            {
                const float h = discHeights[(size_t)(m + reach)];
                include (centre + m, y - h, y + h);
            }
        }
    }
    else
    {
        for (int j = 1; j < count - 1; ++j)
        {
            const float x = (float)j * spacing;
            const float y = ys[j];
            const SampleRange range (x - radius, x + radius, samples);
            for (int k = range.first; k <= range.last; ++k)
            {
                const float d = sampleX (k) - x;
                const float h = std::sqrt (std::max (radius * radius - d * d, 0.0f));
                include (k, y - h, y + h);
            }
        }
    }

    // Segment bodies: on a vertical line, a body reaches from its upper offset edge to its lower
    // one; where a line misses an offset edge, the body ends on an end face, which lies inside a
    // joint's disc or is one of the butt ends below.
    for (int j = 0; j < count - 1; ++j)
    {
        const float x = (float)j * spacing;
        const float dy = ys[j + 1] - ys[j];
        const float length = std::sqrt (spacing * spacing + dy * dy);
        const float slope = dy / spacing;
        const float ox = radius * dy / length;
        const float oy = radius * spacing / length;

        const SampleRange upper (x + ox, x + ox + spacing, samples);
        for (int k = upper.first; k <= upper.last; ++k)
            tops[k] = std::min (tops[k], ys[j] - oy + (sampleX (k) - x - ox) * slope);

        const SampleRange lower (x - ox, x - ox + spacing, samples);
        for (int k = lower.first; k <= lower.last; ++k)
            bottoms[k] = std::max (bottoms[k], ys[j] + oy + (sampleX (k) - x + ox) * slope);
    }

    // Butt ends: the square face across each end of the line.
    for (const auto& [end, next] : {std::pair{0, 1}, {count - 1, count - 2}})
    {
        const float x = (float)end * spacing;
        const float dx = (float)(next - end) * spacing;
        const float dy = ys[next] - ys[end];
        const float length = std::sqrt (dx * dx + dy * dy);
        const float nx = -dy / length;
        const float ny = dx / length;
        if (std::abs (nx) * radius < 1.0e-4f)
            continue; // an upright face: the offset edges reach it
        const SampleRange range (x - radius * std::abs (nx), x + radius * std::abs (nx), samples);
        for (int k = range.first; k <= range.last; ++k)
        {
            const float y = ys[end] + (sampleX (k) - x) / nx * ny;
            include (k, y, y);
        }
    }
}

juce::Rectangle<int> GlowTrace::render (const float* ys, int count, float spacing, const Layer* layers, int numLayers,
                                        int width, int height)
{
    jassert (numLayers >= 0 && numLayers <= maxLayers && spacing > 0.0f);

    if (image.getWidth() != width || image.getHeight() != height)
    {
        image = width > 0 && height > 0 ? juce::Image (juce::Image::ARGB, width, height, true) : juce::Image();
        drawnRows = {};
    }
    else if (!drawnRows.isEmpty())
    {
        image.clear (drawnRows);
        drawnRows = {};
    }
    if (!image.isValid() || count < 2 || numLayers == 0)
        return {};

    samplesPerLayer = width * subColumns;
    spans.resize ((size_t)(numLayers * 2 * samplesPerLayer));
    for (int l = 0; l < numLayers; ++l)
    {
        float* tops = spans.data() + (size_t)(l * 2 * samplesPerLayer);
        float* bottoms = tops + samplesPerLayer;
        std::fill (tops, bottoms, std::numeric_limits<float>::max());
        std::fill (bottoms, bottoms + samplesPerLayer, std::numeric_limits<float>::lowest());
        spanLayer (ys, count, spacing, layers[l].width * 0.5f, tops, bottoms);
    }

    const int rowStride = height + 1;
    partial.assign ((size_t)(numLayers * rowStride), 0.0f);
    steps.assign ((size_t)(numLayers * rowStride), 0.0f);

    float red[maxLayers], green[maxLayers], blue[maxLayers], alpha[maxLayers];
    for (int l = 0; l < numLayers; ++l)
    {
        red[l] = layers[l].colour.getFloatRed();
        green[l] = layers[l].colour.getFloatGreen();
        blue[l] = layers[l].colour.getFloatBlue();
        alpha[l] = layers[l].colour.getFloatAlpha();
    }
    const auto composite = [&] (const float* coverage)
    {
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        for (int l = 0; l < numLayers; ++l)
        {
            const float layerAlpha = alpha[l] * coverage[l];
            const float keep = 1.0f - layerAlpha;
            r = r * keep + red[l] * layerAlpha;
            g = g * keep + green[l] * layerAlpha;
            b = b * keep + blue[l] * layerAlpha;
            a = a * keep + layerAlpha;
        }
        const auto byte = [] (float v) { return (juce::uint8)juce::jlimit (0, 255, (int)(v * 255.0f + 0.5f)); };
        juce::PixelARGB pixel;
        pixel.setARGB (byte (a), byte (r), byte (g), byte (b));
        return pixel;
    };
    const float allCovered[maxLayers] = {1.0f, 1.0f, 1.0f, 1.0f};
    const auto fullyCovered = composite (allCovered);

    const float fullHeight = (float)height;
    const float sampleWeight = 1.0f / samplesPerPixel;
    int bandTop = height, bandBottom = -1;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (int column = 0; column < width; ++column)
    {
        // Each layer's coverage of the column's rows: a row inside a span counts whole (a step
        // up where the run of whole rows starts, down where it ends), the rows at the span's
        // ends by the part they hold.
        int rowLo = height, rowHi = -1;
        for (int l = 0; l < numLayers; ++l)
        {
            const float* tops = spans.data() + (size_t)(l * 2 * samplesPerLayer + column * subColumns);
            const float* bottoms = tops + samplesPerLayer;
            float* part = partial.data() + l * rowStride;
            float* step = steps.data() + l * rowStride;
            for (int k = 0; k < subColumns; ++k)
            {
                const float a = juce::jlimit (0.0f, fullHeight, tops[k]);
                const float b = juce::jlimit (0.0f, fullHeight, bottoms[k]);
                if (!(b > a))
                    continue;
                const int ia = (int)a;
                const int ib = std::min ((int)b, height - 1);
                if (ia == ib)
                {
                    part[ia] += b - a;
                }
                else
                {
                    part[ia] += (float)(ia + 1) - a;
                    part[ib] += b - (float)ib;
                    step[ia + 1] += 1.0f;
                    step[ib] -= 1.0f;
                }
                rowLo = std::min (rowLo, ia);
                rowHi = std::max (rowHi, ib);
            }
        }
        if (rowHi < rowLo)
            continue;
        bandTop = std::min (bandTop, rowLo);
        bandBottom = std::max (bandBottom, rowHi);

        // The layers over one another, premultiplied. Rows that every layer covers whole (most
        // of a dense trace) all get the same colour.
        float run[maxLayers] = {};
        for (int row = rowLo; row <= rowHi; ++row)
        {
            float coverage[maxLayers];
            bool whole = true;
            for (int l = 0; l < numLayers; ++l)
            {
                const size_t at = (size_t)(l * rowStride + row);
                run[l] += steps[at];
                coverage[l] = std::min ((partial[at] + run[l]) * sampleWeight, 1.0f);
                whole = whole && coverage[l] == 1.0f;
                partial[at] = 0.0f;
                steps[at] = 0.0f;
            }
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (column, row));
            *pixel = whole ? fullyCovered : composite (coverage);
        }
    }

    if (bandBottom < bandTop)
        return {};
    drawnRows = {0, bandTop, width, bandBottom - bandTop + 1};
    return drawnRows;
}
} // namespace vesk::ui
