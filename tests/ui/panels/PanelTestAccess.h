/*
 * Gives the tests access to the Modern panel's child controls, stored layout rectangles and
 * envelope handle state, and to the waveform display's intro and sample state. It can also run the
 * display's timer by hand, with no message loop. ModernPanelTestAccess wraps one panel by
 * reference, so it must not outlive that panel. WaveformDisplayTestAccess is all static and takes
 * the display on each call. scopeTraceRow finds an oscilloscope trace in any rendered picture,
 * given the oscilloscope's rectangle in that picture's coordinates.
 */
#pragma once

#include "ui/panels/ModernPanelComponent.h"
#include "ui/panels/WaveformDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vesk
{
// The panel's children and envelope state, for the tests.
struct ModernPanelTestAccess
{
    explicit ModernPanelTestAccess (ModernPanelComponent& p)
        : panel (p)
    {
    }

    // The table is rebuilt on each call, so it reports the bounds after any resize, in the panel's
    // own coordinates. Some entries (the glyphs and the envelope area) are rectangles the panel
    // stores, not component bounds. An unknown name records a non-fatal gtest failure and returns
    // an empty rectangle, so the test keeps running and its own comparison fails as well.
    juce::Rectangle<int> bounds (const std::string& name) const
    {
        auto& m = panel;
        const std::vector<std::pair<std::string, juce::Rectangle<int>>> all = {
            {"switch A", m.oscA.button.getBounds()},
            {"box A", m.waveformA.box.getBounds()},
            {"box A caption", m.waveformA.caption.getBounds()},
            {"glyph A", m.waveGlyphA},
            {"switch B", m.oscB.button.getBounds()},
            {"box B", m.waveformB.box.getBounds()},
            {"box B caption", m.waveformB.caption.getBounds()},
            {"glyph B", m.waveGlyphB},
            {"level", m.oscBLevel.slider.getBounds()},
            {"level caption", m.oscBLevel.caption.getBounds()},
            {"semi", m.oscBDetune.slider.getBounds()},
            {"x-mod", m.crossMode.box.getBounds()},
            {"x-mod caption", m.crossMode.caption.getBounds()},
            {"amount", m.crossAmount.slider.getBounds()},
            {"amount caption", m.crossAmount.caption.getBounds()},
            {"type", m.filterType.box.getBounds()},
            {"type caption", m.filterType.caption.getBounds()},
            {"cutoff", m.filter[0].slider.getBounds()},
            {"cutoff caption", m.filter[0].caption.getBounds()},
            {"reso", m.filter[1].slider.getBounds()},
            {"drive", m.drive.slider.getBounds()},
            {"env amt", m.filter[2].slider.getBounds()},
            {"keytrack", m.filter[3].slider.getBounds()},
            {"filter attack", m.filter[4].slider.getBounds()},
            {"filter decay", m.filter[5].slider.getBounds()},
            {"filter sustain", m.filter[6].slider.getBounds()},
            {"filter release", m.filter[7].slider.getBounds()},
            {"env area", m.envArea},
            {"attack", m.env[0].slider.getBounds()},
            {"attack caption", m.env[0].caption.getBounds()},
            {"decay", m.env[1].slider.getBounds()},
            {"sustain", m.env[2].slider.getBounds()},
            {"release", m.env[3].slider.getBounds()},
            {"voices", m.voices.slider.getBounds()},
            {"volume", m.volume.slider.getBounds()},
            {"unison", m.unison.slider.getBounds()},
            {"detune", m.unisonDetune.slider.getBounds()},
            {"porta", m.porta.button.getBounds()},
            {"time", m.portaTime.slider.getBounds()},
            {"vel", m.velToFilter.slider.getBounds()},
            {"vel caption", m.velToFilter.caption.getBounds()},
        };
        // A linear scan with exact string matching, where the first matching key wins.
        for (auto& [key, rect] : all)
            if (key == name)
                return rect;
        ADD_FAILURE() << "no control " << name;
        return {};
    }

    int oscDividerX() const { return panel.oscDividerX; }
    int dragHandle() const { return panel.dragHandle; }
    int hoverHandle() const { return panel.hoverHandle; }
    // Only "level" and "cutoff" are told apart. Any other name, including a misspelt one, returns
    // the voices slider's text box width and reports no failure.
    int valueBoxWidth (const std::string& name) const
    {
        auto& m = panel;
        if (name == "level")
            return m.oscBLevel.slider.getTextBoxWidth();
        if (name == "cutoff")
            return m.filter[0].slider.getTextBoxWidth();
        return m.voices.slider.getTextBoxWidth();
    }
    // An osc of 0 selects oscillator A, and any other value selects B; the same holds for
    // oscSwitch and glyph.
    juce::ComboBox& waveBox (int osc) { return osc == 0 ? panel.waveformA.box : panel.waveformB.box; }
    juce::ToggleButton& oscSwitch (int osc) { return osc == 0 ? panel.oscA.button : panel.oscB.button; }
    juce::Rectangle<int> glyph (int osc) const { return osc == 0 ? panel.waveGlyphA : panel.waveGlyphB; }

    // A reference into the panel under test, which the test owns.
    ModernPanelComponent& panel;
};

struct WaveformDisplayTestAccess
{
    // Calls the timer callback synchronously, ticks times, so a test can advance the display by an
    // exact number of frames. A count of zero or less does nothing.
    static void tick (WaveformDisplay& d, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            d.timerCallback();
    }
    static int introTicks (const WaveformDisplay& d) { return d.introTicks; }
    static float introScroll (const WaveformDisplay& d) { return d.introScroll; }
    static float introPhase (const WaveformDisplay& d) { return d.introPhase; }
    static const std::vector<float>& displaySamples (const WaveformDisplay& d) { return d.displaySamples; }
    static const std::vector<float>& idleMask (const WaveformDisplay& d) { return d.idleMask; }
    static bool idleMaskValid (const WaveformDisplay& d) { return d.idleMaskValid; }
    static void paintBackground (juce::Graphics& g, float width, float height)
    {
        WaveformDisplay::paintBackground (g, width, height, true);
    }
};
} // namespace vesk

// The row of an oscilloscope's column where its trace is drawn (the reddest pixel), counted from
// the top of the oscilloscope's area in the picture.
inline int scopeTraceRow (const juce::Image& image, juce::Rectangle<int> scope, int x)
{
    // Starts at row 0 and moves only on a strictly redder pixel, so ties go to the topmost row and
    // a column with no red returns 0. x is measured from the oscilloscope's left edge, not the
    // picture's.
    int best = 0;
    for (int y = 1; y < scope.getHeight(); ++y)
        if (image.getPixelAt (scope.getX() + x, scope.getY() + y).getRed() >
            image.getPixelAt (scope.getX() + x, scope.getY() + best).getRed())
            best = y;
    return best;
}
