#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk::ui
{
// The editor's colours. Equal values stay separate members: callers pick a colour by its
// role, and translucent variants are made where they are drawn (withAlpha).
struct Palette
{
    Palette() = delete;

    inline static const juce::Colour background{0xff141414};
    inline static const juce::Colour surface{0xff222222};
    inline static const juce::Colour surfaceHi{0xff2e2e2e};
    inline static const juce::Colour surfaceAlt{0xff282828};
    inline static const juce::Colour surfaceElev{0xff383838};
    inline static const juce::Colour outline{0xff505050};
    inline static const juce::Colour outlineDim{0xff404040};
    inline static const juce::Colour primary{0xffb82030};
    inline static const juce::Colour primaryDim{0xff801828};
    inline static const juce::Colour primaryDark{0xff501018};
    inline static const juce::Colour secondary{0xffd8d4d0};
    inline static const juce::Colour secondaryDim{0xff909090};
    inline static const juce::Colour hot{0xffd43040};
    inline static const juce::Colour hotBright{0xffe84050};
    inline static const juce::Colour vrc6Accent{0xffd04828};
    inline static const juce::Colour vrc6Dim{0xff903018};
    inline static const juce::Colour textPrimary{0xffd8d4d0};
    inline static const juce::Colour textSecondary{0xff909090};
    inline static const juce::Colour textDim{0xff606060};
    // Quiet text that is still read (hints, counts, summaries, version lines): at least 4.5:1
    // against the cards (surfaceElev), also under a selected or drop-target row's tint.
    inline static const juce::Colour textHint{0xffb4b4b4};
    // The accent reds and the VRC6 orange as text: the accents themselves read too faintly on the
    // dark surfaces, these at least 4.5:1 on every surface up to the cards (surfaceElev).
    inline static const juce::Colour primaryText{0xfff08a94};
    inline static const juce::Colour vrc6Text{0xffe8957e};
    inline static const juce::Colour keyWhite{0xffe8e4df};
    inline static const juce::Colour keyBlack{0xff181818};
    inline static const juce::Colour keyDown{0xffb82030};
    inline static const juce::Colour waveGlow{0xffff4858};
    inline static const juce::Colour waveDark{0xff200810};
};

// The embedded JetBrains Mono typeface, Bold or Regular, parsed once per process. Null when
// the embedded data could not be turned into a typeface.
juce::Typeface::Ptr brandTypeface (bool bold);

// JetBrains Mono Bold at the given height (the default typeface if the embedded one failed).
juce::Font displayFont (float height);

// JetBrains Mono Regular at the given height.
juce::Font monoFont (float height);

// The platform's default sans-serif typeface at the given height.
juce::Font labelFont (float height);

// Draws the text wrapped word by word into the area, as many lines as fit and at most maxLines,
// never squeezed narrower: what does not fit is left out.
void drawWrappedText (juce::Graphics&, const juce::String& text, const juce::Font&, juce::Colour,
                      juce::Rectangle<float> area, juce::Justification, int maxLines);

// The text as the font can show it: each character the font has no glyph for (it would show as
// an empty box) becomes "?", and the invisible joiners and variation selectors that go with such
// characters are left out.
juce::String drawableText (const juce::Font& font, const juce::String& text);
} // namespace vesk::ui
