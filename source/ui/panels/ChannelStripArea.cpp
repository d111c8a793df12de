/*
 * Builds the eight voice strips in ChannelType order, showing the five 2A03 strips at once and
 * adding the three VRC6 strips hidden until setVrc6Visible(true) shows them. resized splits the
 * width inside a 4-px margin into equal cells for whichever strips are shown, and the last cell
 * takes the pixels the division leaves over. paint draws a fading vertical separator only while
 * the VRC6 strips are shown. opaqueArea collects the opaque rectangles of the visible strips in
 * this component's coordinates.
 */
#include "ui/panels/ChannelStripArea.h"

#include "ui/shell/BrennikUi.h"

#include <algorithm>

namespace vesk
{
namespace
{
constexpr int numChipStrips = 5; // the 2A03 voices; the VRC6 strips follow them
} // namespace

// getStrip indexes this array by the enum's value, so the strips must stay listed in ChannelType
// order.
ChannelStripArea::ChannelStripArea (juce::AudioProcessorValueTreeState& parameters)
    : strips{ChannelStripComponent{ChannelType::pulse1, parameters},
             ChannelStripComponent{ChannelType::pulse2, parameters},
             ChannelStripComponent{ChannelType::triangle, parameters},
             ChannelStripComponent{ChannelType::noise, parameters},
             ChannelStripComponent{ChannelType::dpcm, parameters},
             ChannelStripComponent{ChannelType::vrc6Pulse1, parameters},
             ChannelStripComponent{ChannelType::vrc6Pulse2, parameters},
             ChannelStripComponent{ChannelType::vrc6Saw, parameters}}
{
    vrc6Visible = false;
    focusedChannel = -1;
    for (size_t i = 0; i < strips.size(); ++i)
    {
        // Indices 0 to 4 are the 2A03 strips; the rest are added hidden and stay so until
        // setVrc6Visible(true).
        if (i < numChipStrips)
            addAndMakeVisible (strips[i]);
        else
            addChildComponent (strips[i]);
    }
}

ChannelStripArea::~ChannelStripArea() = default;

void ChannelStripArea::setActivityFlags (std::atomic<bool>* activityFlags)
{
    // Strip i gets flag i, so the pointer must address eight consecutive flags; a null pointer
    // clears every strip's flag.
    for (size_t i = 0; i < strips.size(); ++i)
        strips[i].setActivityFlag (activityFlags != nullptr ? activityFlags + i : nullptr);
}

void ChannelStripArea::setVrc6Visible (bool visible)
{
    // A repeated call with the current state skips the relayout and repaint.
    if (visible == vrc6Visible)
        return;

    vrc6Visible = visible;
    for (size_t i = numChipStrips; i < strips.size(); ++i)
        strips[i].setVisible (visible);
    // The shown count changes between 5 and 8, so every cell width changes and the layout must run
    // again.
    resized();
    repaint();
}

void ChannelStripArea::resized()
{
    const int innerWidth = std::max (0, getWidth() - 8);
    const int innerHeight = std::max (0, getHeight() - 8);
    const int count = vrc6Visible ? numStrips : numChipStrips;
    // Example: width 811 gives innerWidth 803; with 8 strips cell is 100, the first seven get 100
    // and the last gets 103.
    const int cell = innerWidth / count;

    int x = 4;
    int free = innerWidth;
    for (int i = 0; i < count; ++i)
    {
        // Only the last cell takes all that is left, so the remainder of the integer division
        // lands in the rightmost strip.
        const int cellWidth = i < count - 1 ? std::min (cell, free) : free;
        // Each strip sits 2 px inside its cell, leaving 4 px between neighbours; a cell under 4 px
        // gives a zero-width strip.
        strips[static_cast<size_t> (i)].setBounds (x + 2, 4, std::max (0, cellWidth - 4), innerHeight);
        x += cellWidth;
        free -= cellWidth;
    }
}

juce::RectangleList<int> ChannelStripArea::opaqueArea() const
{
    juce::RectangleList<int> area;
    for (const auto& strip : strips)
        if (strip.isVisible())
            for (const auto& r : strip.opaqueArea())
                area.add (r + strip.getPosition());
    return area;
}

void ChannelStripArea::paint (juce::Graphics& g)
{
    if (!vrc6Visible)
        return;

    // The separator goes at five times width / 8, rounded down per eighth: a width of 808 puts it
    // at 101 * 5 = 505.
    const int x = (getWidth() / numStrips) * numChipStrips;
    const auto h = static_cast<float> (getHeight());
    const auto accent = ui::Palette::vrc6Accent;
    // Transparent at top and bottom and 0.85 alpha from 15% to 85% of the height, so the 2-px line
    // fades in and out at its ends.
    juce::ColourGradient gradient (accent.withAlpha (0.0f), static_cast<float> (x), 0.0f, accent.withAlpha (0.0f),
                                   static_cast<float> (x), h, false);
    gradient.addColour (0.15, accent.withAlpha (0.85f));
    gradient.addColour (0.85, accent.withAlpha (0.85f));
    g.setGradientFill (gradient);
    g.fillRect (x - 1, 0, 2, getHeight());
}

} // namespace vesk
