/*
 * Loads the embedded bold and regular typefaces once each, on first use, and builds the editor's
 * fonts from them. If a typeface fails to load, its font falls back to the default typeface at the
 * same height. drawWrappedText lays out text word by word and draws only the lines that fit whole.
 * When text is left over, it drops words until the kept text plus an ellipsis fits in those lines.
 * drawableText compares each non-ASCII character's glyph outline with the font's missing-glyph
 * outline to decide whether to show "?".
 */
#include "ui/shell/BrennikUi.h"

#include <BinaryData.h>

#include <optional>

namespace vesk::ui
{
namespace
{
juce::Typeface::Ptr createBrandTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}

juce::Font brandFont (bool bold, float height)
{
    // A null typeface, from embedded data that failed to parse, falls back to the default typeface
    // at the requested height.
    if (auto typeface = brandTypeface (bold))
        return juce::Font (typeface).withHeight (height);
    return juce::Font (height);
}
} // namespace

juce::Typeface::Ptr brandTypeface (bool bold)
{
    if (bold)
    {
        // Function-local statics parse each typeface on its first request only, and C++ makes that
        // first initialisation thread-safe; a failed parse stays null for the whole process.
        static const juce::Typeface::Ptr b =
            createBrandTypeface (BinaryData::JetBrainsMonoBold_ttf, BinaryData::JetBrainsMonoBold_ttfSize);
        return b;
    }
    static const juce::Typeface::Ptr r =
        createBrandTypeface (BinaryData::JetBrainsMonoRegular_ttf, BinaryData::JetBrainsMonoRegular_ttfSize);
    return r;
}

juce::Font displayFont (float height)
{
    return brandFont (true, height);
}

juce::Font monoFont (float height)
{
    return brandFont (false, height);
}

juce::Font labelFont (float height)
{
    return juce::Font (height);
}

namespace
{
// The layout is given only a width, so its height grows with the text and the caller decides how
// many lines fit.
juce::TextLayout wrappedLayout (const juce::String& text, const juce::Font& font, juce::Colour colour, float width,
                                juce::Justification justification)
{
    juce::AttributedString s;
    s.append (text, font, colour);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setJustification (justification);
    juce::TextLayout layout;
    layout.createLayout (s, width);
    return layout;
}
} // namespace

void drawWrappedText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                      juce::Rectangle<float> area, juce::Justification justification, int maxLines)
{
    auto layout = wrappedLayout (text, font, colour, area.getWidth(), justification);

    // The lines that fit whole.
    int fit = 0;
    // A line fits when its bottom lies within the area's height plus half a pixel of slack. For
    // example, in a 40 px area with 18 px lines, the lines ending at 18 and 36 fit and the one
    // ending at 54 does not, so fit is 2.
    while (fit < juce::jmin (layout.getNumLines(), maxLines) &&
           layout.getLine (fit).getLineBoundsY().getEnd() <= area.getHeight() + 0.5f)
        ++fit;
    // If not even one line fits, nothing is drawn, not even an ellipsis.
    if (fit == 0)
        return;

    // A text that goes on beyond them ends in an ellipsis after the last word that fits.
    if (layout.getNumLines() > fit)
    {
        // Starts from the text up to the end of the last fitting line, then drops one word (or one
        // character when no space is left) until the text plus ellipsis needs no more than fit
        // lines. An empty remainder stops the loop, leaving the ellipsis alone.
        auto kept = text.substring (0, layout.getLine (fit - 1).stringRange.getEnd()).trimEnd();
        for (;;)
        {
            layout = wrappedLayout (kept + juce::String::charToString (0x2026), font, colour, area.getWidth(),
                                    justification);
            if (layout.getNumLines() <= fit || kept.isEmpty())
                break;
            kept = kept.containsChar (' ') ? kept.upToLastOccurrenceOf (" ", false, false).trimEnd()
                                           : kept.dropLastCharacters (1);
        }
    }
    layout.draw (g, area);
}

namespace
{
// An empty path results when the typeface yields no glyph; two characters drawn with the same
// glyph give equal paths.
juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    juce::Path outline;
    if (!glyphs.isEmpty())
        typeface.getOutlineForGlyph (glyphs.getFirst(), outline);
    return outline;
}

// These are the zero-width joiner and the variation selectors, which have no shape of their own.
bool isInvisibleFormat (juce::juce_wchar c)
{
    return c == 0x200d || (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0xe0100 && c <= 0xe01ef);
}
} // namespace

juce::String drawableText (const juce::Font& font, const juce::String& text)
{
    auto typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return text;

    // A character the font lacks is drawn with the font's "missing" glyph, the same shape that a
    // code point no font has (the last private-use one) gets.
    std::optional<juce::Path> missing;
    juce::String shown;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Plain ASCII below DEL and whitespace skip the outline test, so glyph lookups only run
        // for the other characters.
        if (c < 0x7f || juce::CharacterFunctions::isWhitespace (c))
        {
            shown << juce::String::charToString (c);
            continue;
        }
        if (isInvisibleFormat (c))
            continue;
        // The reference outline is looked up once per call, and only when a character needs the
        // test.
        if (!missing)
            missing = outlineOf (*typeface, 0x10fffd);
        shown << (outlineOf (*typeface, c) == *missing ? juce::String ("?") : juce::String::charToString (c));
    }
    return shown;
}
} // namespace vesk::ui
