#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vesk::ui
{
// Draws a polyline with one vertex per column, stroked several times at different widths and
// colours (round joints, butt ends), into a translucent image that is then drawn over the
// picture in one go.
//
// A stroked polyline through one point per column covers, on any vertical line, one unbroken
// span: the union of the segments' bodies and of the joints' discs that reach that line. So the
// coverage of every pixel follows from that span's ends, sampled at a few positions across the
// pixel's column, with no outline, flattening or edge table. The work grows with the width and
// the heights of the spans, not with the number of direction changes, so a noisy trace costs
// about as much as a smooth one.
class GlowTrace
{
public:
    struct Layer
    {
        float width = 1.0f;
        juce::Colour colour;
    };

    static constexpr int maxLayers = 4;
    static constexpr int subColumns = 8; // span samples across each pixel column

    // Rasterises the polyline through (j * spacing, ys[j]), j = 0 .. count - 1, into an image of
    // width x height pixels, each layer over the ones before it. Returns the band of rows the
    // trace touches; everything else in the image is transparent.
    juce::Rectangle<int> render (const float* ys, int count, float spacing, const Layer* layers, int numLayers,
                                 int width, int height);

    const juce::Image& getImage() const noexcept { return image; }

private:
    void spanLayer (const float* ys, int count, float spacing, float radius, float* tops, float* bottoms);

    juce::Image image;
    juce::Rectangle<int> drawnRows; // rows written by the last render, cleared by the next
    int samplesPerLayer = 0;
    std::vector<float> discHeights; // half-heights of a joint's disc by sub-column
    std::vector<float> spans;       // per layer: tops of all sub-columns, then their bottoms
    std::vector<float> partial;     // per layer and row of one column: coverage of partly covered rows
    std::vector<float> steps;       // per layer and row of one column: starts and ends of fully covered rows
};
} // namespace vesk::ui
