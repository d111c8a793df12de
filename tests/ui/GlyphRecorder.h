#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// What text a painting drew, read from the glyphs that reach the graphics context: which glyphs,
// where their ink lies and how wide they were set.
namespace glyphs
{
// A software renderer that notes each glyph it draws.
class Recorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    struct Glyph
    {
        int number;
        juce::Rectangle<float> ink; // in the coordinates the painting code used
        float horizontalScale;      // below 1 when the text was squeezed
    };

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& font = getFont();
        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (glyphNumber, outline);
        const auto size = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight());
        glyphs.push_back ({glyphNumber, outline.getBoundsTransformed (size.followedBy (t)), font.getHorizontalScale()});
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<Glyph> glyphs;
};

// The glyphs a component's painting draws (children included), at a scale.
inline std::vector<Recorder::Glyph> painted (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float)component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float)component.getHeight() * scale)), true);
    Recorder recorder (image);
    {
        juce::Graphics g (recorder);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
    }
    return recorder.glyphs;
}

// The glyphs of a text in a font, blanks left out (they draw no ink).
inline std::vector<int> of (const juce::Font& font, const juce::String& text)
{
    juce::Array<int> numbers;
    juce::Array<float> offsets;
    font.getGlyphPositions (text, numbers, offsets);
    std::vector<int> inked;
    auto p = text.getCharPointer();
    for (int i = 0; i < numbers.size() && !p.isEmpty(); ++i)
        if (!juce::CharacterFunctions::isWhitespace (p.getAndAdvance()))
            inked.push_back (numbers[i]);
    return inked;
}

inline std::vector<int> numbers (const std::vector<Recorder::Glyph>& drawn)
{
    std::vector<int> n;
    for (const auto& g : drawn)
        n.push_back (g.number);
    return n;
}
} // namespace glyphs
