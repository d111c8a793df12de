#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Where text put ink in a picture: its lines and its extent, to tell wrapped text from text that
// was squeezed narrower to fit.
namespace textink
{
inline bool isInk (juce::Colour pixel, juce::Colour background, int tolerance)
{
    return std::abs (pixel.getRed() - background.getRed()) > tolerance ||
           std::abs (pixel.getGreen() - background.getGreen()) > tolerance ||
           std::abs (pixel.getBlue() - background.getBlue()) > tolerance;
}

// The smallest rectangle holding every ink pixel of the area; empty when there is none.
inline juce::Rectangle<int> bounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                                    int tolerance = 40)
{
    juce::Rectangle<int> ink;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isInk (image.getPixelAt (x, y), background, tolerance))
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({x, y, 1, 1});
    return ink;
}

// The runs of rows holding ink, top to bottom: one per line of text.
inline std::vector<juce::Range<int>> lines (const juce::Image& image, juce::Rectangle<int> area,
                                            juce::Colour background, int tolerance = 40)
{
    std::vector<juce::Range<int>> runs;
    bool inLine = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        bool ink = false;
        for (int x = area.getX(); x < area.getRight() && !ink; ++x)
            ink = isInk (image.getPixelAt (x, y), background, tolerance);
        if (ink && !inLine)
            runs.push_back ({y, y + 1});
        else if (ink)
            runs.back().setEnd (y + 1);
        inLine = ink;
    }
    return runs;
}

// The lines the text takes when wrapped word by word at the width in the font.
inline int wrappedLines (const juce::Font& font, const juce::String& text, float width)
{
    juce::AttributedString s;
    s.append (text, font, juce::Colours::white);
    s.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (s, width);
    return layout.getNumLines();
}

// The width of the text's ink over its height, drawn on one line in the font at its own width:
// a squeezed drawing of the same text is narrower for its height.
inline float naturalAspect (const juce::Font& font, const juce::String& text)
{
    const int w = juce::roundToInt (font.getStringWidthFloat (text)) + 20;
    const int h = juce::roundToInt (font.getHeight()) + 10;
    juce::Image image (juce::Image::RGB, w, h, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, 10, 5, w - 20, h - 10, juce::Justification::centredLeft, false);
    }
    const auto ink = bounds (image, image.getBounds(), juce::Colours::black);
    return (float)ink.getWidth() / (float)juce::jmax (1, ink.getHeight());
}
} // namespace textink
