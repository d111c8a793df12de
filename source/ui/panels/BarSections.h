#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>

namespace vesk::ui
{
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

// Toggles with this look-and-feel stay fully live (clicks, focus, tooltip, attachment) but draw
// nothing, so whatever their owner paints under them is what shows.
class InvisibleToggleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool) override {}
};

// The shared design of the bottom bars: a row of equal sections, each with a 40-pixel
// header (slide-switch lamp and title) over a 140-pixel body of captioned controls.
// The bars call these helpers from their own paint, layout and styling code.
class BarSections
{
public:
    BarSections() = delete;

    static constexpr int headerHeight = 40;
    static constexpr int bodyTop = 40;
    static constexpr int bodyHeight = 140;
    static constexpr int innerMargin = 8;
    static constexpr int captionHeight = 12;
    static constexpr int gap = 6;
    static constexpr int lineHeight = 22;
    static constexpr int minKnobColumn = 32;
    // The lamp's pill starts this far in from its section's left edge, clear of the bar's edge and
    // of the divider before it; the header toggle lies 1 px left of the pill, the title 5 px right.
    static constexpr int lampInset = 6;
    static constexpr int titleInset = lampInset - 1 + 36;
    static constexpr int repaintHz = 15;
    static constexpr int pulsePeriodMs = 4000;

    // How one bar differs from the others in painting.
    struct Look
    {
        juce::Colour accent;
        float accentAlpha = 0.5f;
        bool fillOnCells = true;   // an on section's header cell gets a faint fill
        bool bodyToBottom = false; // body fill and dividers run to the bar's bottom
    };

    // Section width for layout and presses (never below 1).
    static int sectionWidth (int barWidth, int sections);
    // Section width for painting (may be 0).
    static int paintSectionWidth (int barWidth, int sections);
    // The section whose header a press at x belongs to; pixels past the last section count for it.
    static int sectionAt (int x, int barWidth, int sections);
    static bool isHeaderPress (juce::Point<int> position) { return position.y < headerHeight; }

    static juce::Rectangle<int> toggleBounds (int index, int barWidth, int sections);
    static juce::Rectangle<int> bodyBounds (int index, int barWidth, int sections);
    // The body reduced by the inner margin, never below zero size.
    static juce::Rectangle<int> innerArea (juce::Rectangle<int> body);

    // The header toggle of each section, in section order; a section is on exactly when its toggle is.
    using Toggles = juce::Array<juce::ToggleButton*>;

    // Header band, accent line, every section's cell, lamp and title, then the body and its dividers.
    static void paintBar (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::StringArray& titles,
                          const Toggles& toggles, const Look& look);
    static void paintHeaderBand (juce::Graphics& g, int width, int height, const Look& look);
    static void paintSectionHeader (juce::Graphics& g, int x, int cellWidth, int height, const juce::String& title,
                                    bool on, bool fillCell);
    static void paintLamp (juce::Graphics& g, float px, float cy, bool on);
    // Glow opacity factor p in [0, 1] of the lamp pulse at millisecond time t.
    static float pulse (juce::uint32 t);
    // The area a lit lamp's pulsing glow covers, in the bar's pixels.
    static juce::Rectangle<int> glowArea (int index, int barWidth, int barHeight, int sections);
    // One tick of the bar's repaint timer: the whole bar when a section was switched since the last
    // tick, otherwise only the glows of the lit lamps, the one thing that moves by itself.
    // `shownOn` keeps, bit per section, the switch states the last whole repaint showed. Returns the
    // areas it asked to repaint.
    static juce::RectangleList<int> repaintTick (juce::Component& bar, const Toggles& toggles, juce::uint32& shownOn);

    // Veils the body of every switched-off section; its controls stay live under it.
    static void paintVeils (juce::Graphics& g, int barWidth, const Toggles& toggles);
    // A press on the header band flips the switch of the section under it; other presses do nothing.
    static void flipOnHeaderPress (const juce::MouseEvent& e, int barWidth, const Toggles& toggles);
    // Places every header toggle over its lamp.
    static void placeToggles (int barWidth, const Toggles& toggles);

    // Layout. Cuts always take the requested amount or what is left.
    static int columnWidth (int innerWidth, int columns);
    // Caption in the top min(12, h), control in the rest.
    static void placeCaptioned (juce::Rectangle<int> column, juce::Label& caption, juce::Component& control);
    // A row of captioned columns, each min(width, rest) wide with min(6, rest) skipped between them.
    struct Column
    {
        juce::Label& caption;
        juce::Component& control;
    };
    static void placeColumns (juce::Rectangle<int> row, int width, std::initializer_list<Column> columns);
    // Takes a column of min(width, rest) off the left, after a gap when `gapBefore` is set.
    static juce::Rectangle<int> takeColumn (juce::Rectangle<int>& row, int width, bool gapBefore);
    // Splits into two stacked rows of (H - 6) / 2 and the rest, with a gap between.
    static std::pair<juce::Rectangle<int>, juce::Rectangle<int>> splitRows (juce::Rectangle<int> area);
    // A single-line control's rectangle, centred vertically in `area`.
    static juce::Rectangle<int> centredLine (juce::Rectangle<int> area);
    static juce::Rectangle<int> takeGapFromTop (juce::Rectangle<int>& area) { return area.removeFromTop (gap); }
    static juce::Rectangle<int> takeGapFromBottom (juce::Rectangle<int>& area) { return area.removeFromBottom (gap); }

    // Styling shared by the panels.
    static void styleKnob (juce::Slider& slider, int textBoxWidth = 48, int textBoxHeight = 12);
    static void styleCaption (juce::Label& label, const juce::String& text, float height, juce::Colour colour);
    // A knob styled by styleKnob with its tooltip, added to `owner` and bound to the parameter, then its
    // caption (height 11, secondary text) added below it in the child order.
    static std::unique_ptr<SliderAttachment> addKnob (juce::Component& owner, juce::AudioProcessorValueTreeState& apvts,
                                                      juce::Slider& knob, juce::Label& caption,
                                                      const juce::String& parameterId, const juce::String& captionText,
                                                      const juce::String& tooltip);
    // A combo box listing the parameter's choices (item id = choice index + 1), bound after its items exist.
    static std::unique_ptr<ComboBoxAttachment>
    addChoiceBox (juce::Component& owner, juce::AudioProcessorValueTreeState& apvts, juce::ComboBox& box,
                  const juce::String& parameterId, const juce::StringArray& items, const juce::String& tooltip);
    static void styleKnobCaption (juce::Label& label, const juce::String& text);
    // A header toggle that draws nothing itself: the owner paints the lamp under it.
    static void configureHeaderToggle (juce::Component& owner, juce::ToggleButton& toggle, juce::LookAndFeel& invisible,
                                       const juce::String& text);
};
} // namespace vesk::ui
