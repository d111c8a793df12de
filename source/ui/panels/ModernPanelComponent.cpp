/*
 * Builds the modern engine's synth panel. It has four framed sections (oscillators, voice filter,
 * envelope, global) holding knobs, switches and choice boxes, each bound to a parameter by an
 * attachment, plus painted wave glyphs and an editable envelope picture. resized positions the
 * controls inside the rectangles from sectionBounds and records envArea, the glyph rectangles and
 * oscDividerX, which paint and the mouse handlers read later. The envelope handles are derived
 * from the four envelope sliders by computeEnvHandles. A drag moves those sliders and is wrapped
 * in begin and end change gestures on the matching parameter. Clicking a glyph steps or pops up
 * its waveform box.
 */
#include "ui/panels/ModernPanelComponent.h"

#include "ui/shell/BrennikUi.h"

#include <algorithm>

namespace vesk
{
namespace
{
// The three arrays hold one entry per envelope stage, in the same order. The constructor pairs
// entry i with env[i] and envParams[i].
const char* const envParamIds[] = {"modAttack", "modDecay", "modSustain", "modRelease"};
const char* const envCaptions[] = {"Attack", "Decay", "Sustain", "Release"};
const char* const envTooltips[] = {"Envelope attack time", "Envelope decay time", "Envelope sustain level",
                                   "Envelope release time"};

// The eight filter arrays are kept in the same order. Entry i goes to filter[i], and Drive is not
// among them: it is added separately.
const char* const filterParamIds[] = {"modFilterCutoff", "modFilterReso",  "modFilterEnvAmt",  "modFilterKeytrack",
                                      "modFilterAttack", "modFilterDecay", "modFilterSustain", "modFilterRelease"};
const char* const filterCaptions[] = {"Cutoff", "Reso", "Env Amt", "Keytrack", "Attack", "Decay", "Sustain", "Release"};
const char* const filterTooltips[] = {"Per-voice filter cutoff frequency",
                                      "Filter resonance (emphasis at the cutoff)",
                                      "How far the filter envelope sweeps the cutoff (octaves, bipolar)",
                                      "How much the cutoff tracks note pitch",
                                      "Filter envelope attack",
                                      "Filter envelope decay",
                                      "Filter envelope sustain",
                                      "Filter envelope release"};

// The plot is inset by these amounts inside envArea, so the handles drawn on its edges stay inside
// the well.
constexpr float envPlotInsetX = 12.0f;
constexpr float envPlotInsetY = 10.0f;
// Each time stage keeps at least 3 px even at its minimum value, so the four handles never sit on
// top of each other.
constexpr float envMinSegment = 3.0f;    // pixels a time segment keeps at its minimum
// The sustain plateau has a fixed length of 0.9 of a time segment. Only its height varies.
constexpr float envSustainLength = 0.9f; // of a segment
// The pointer must be strictly closer than this to a handle to grab or hover it.
constexpr float envHitRadius = 9.0f;
// Grows envArea by 4 px on every side for hit testing, so a handle on the plot's edge can still be
// reached from just outside.
constexpr int envHitMargin = 4;

constexpr int glyphWidth = 108;
constexpr int switchWidth = 54;
constexpr int portaSwitchWidth = 84;

// The dark, outlined well behind a wave glyph and the envelope picture.
void drawWell (juce::Graphics& g, juce::Rectangle<float> r, float cornerRadius)
{
    // The fill is a translucent background colour, so the section gradient underneath still shows
    // through the well.
    g.setColour (ui::Palette::background.withAlpha (0.55f));
    g.fillRoundedRectangle (r, cornerRadius);
    g.setColour (ui::Palette::outlineDim);
    // The outline is inset half a pixel so the 1-px line lands on pixel centres. The max calls
    // keep the size from going negative for very small rectangles.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
                            std::max (0.0f, r.getHeight() - 1.0f), cornerRadius, 1.0f);
}

// Assumes lo <= hi. If lo > hi, the result is hi.
int clampInt (int v, int lo, int hi)
{
    return std::min (std::max (v, lo), hi);
}

// A box lists its parameter's choices in order, with item id = choice index + 1.
juce::StringArray choicesOf (juce::AudioProcessorValueTreeState& apvts, const char* id)
{
    // Returns an empty list when the id names no parameter, or a parameter that is not a choice
    // parameter; in that case the box gets no items. The ids start at 1 because a JUCE ComboBox
    // reserves id 0 for "nothing selected".
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (id)))
        return choice->choices;
    return {};
}
} // namespace

ModernPanelComponent::ModernPanelComponent (juce::AudioProcessorValueTreeState& apvts)
{
    // The oscillator row: each oscillator's on switch followed by its waveform box.
    addSwitch (oscA, apvts, "modOscAEnabled", "A");
    addBox (waveformA, apvts, "modWaveform", "Waveform A");
    addSwitch (oscB, apvts, "modOscBEnabled", "B");
    addBox (waveformB, apvts, "modWaveformB", "Waveform B");

    addKnob (oscBLevel, apvts, "modOscBLevel", "Level");
    addKnob (oscBDetune, apvts, "modOscBDetune", "Semi");
    addBox (crossMode, apvts, "modOscCrossMode", "X-Mod");
    addKnob (crossAmount, apvts, "modOscCrossAmt", "Amount");
    addKnob (voices, apvts, "modVoices", "Voices");

    // Envelope knob i is bound to envParamIds[i], so env stays in stage order.
    for (int i = 0; i < numEnvStages; ++i)
        addKnob (env[(size_t)i], apvts, envParamIds[i], envCaptions[i]);

    addKnob (unison, apvts, "modUnison", "Unison");
    addKnob (unisonDetune, apvts, "modDetune", "Detune");

    addSwitch (porta, apvts, "modPortaEnabled", "Porta");
    addKnob (portaTime, apvts, "modPortaTime", "Time");
    addKnob (volume, apvts, "modVolume", "Volume");
    addKnob (velToFilter, apvts, "modVelToFilter", juce::String::fromUTF8 ("Vel \xe2\x86\x92 Cutoff"));

    addBox (filterType, apvts, "modFilterType", "Type");
    for (int i = 0; i < numFilterKnobs; ++i)
    {
        addKnob (filter[(size_t)i], apvts, filterParamIds[i], filterCaptions[i]);
        // Drive is created right after Reso, which places it between Reso and Env Amt in the
        // panel's child order. resized puts it in that column too.
        if (i == filterReso)
            addKnob (drive, apvts, "modFilterDrive", "Drive");
    }

    oscA.button.setTooltip ("Enable oscillator A");
    waveformA.box.setTooltip ("Oscillator A waveform");
    oscB.button.setTooltip ("Enable oscillator B (layered under A)");
    waveformB.box.setTooltip ("Oscillator B waveform");
    oscBLevel.slider.setTooltip ("Oscillator B level relative to A");
    oscBDetune.slider.setTooltip ("Oscillator B detune in semitones (+/-12 = octave, fractions beat against A)");
    crossMode.box.setTooltip (
        "Osc A modulates Osc B: Ring (metallic), Sync (hard-sync sweep via Osc B's Semi), FM (bright/gnarly)");
    crossAmount.slider.setTooltip ("Cross-modulation depth");
    filterType.box.setTooltip ("Filter mode: low-pass / high-pass / band-pass");
    for (int i = 0; i < numFilterKnobs; ++i)
        filter[(size_t)i].slider.setTooltip (filterTooltips[i]);
    drive.slider.setTooltip (
        juce::String::fromUTF8 ("Input drive \xe2\x80\x94 saturates the signal before the filter for grit"));
    for (int i = 0; i < numEnvStages; ++i)
        env[(size_t)i].slider.setTooltip (envTooltips[i]);
    voices.slider.setTooltip ("Maximum simultaneous voices (1 = mono)");
    volume.slider.setTooltip ("Modern engine output volume");
    unison.slider.setTooltip ("Stacked detuned copies per note (thickness)");
    unisonDetune.slider.setTooltip ("Unison detune spread in cents");
    porta.button.setTooltip (juce::String::fromUTF8 ("Portamento \xe2\x80\x94 glide between consecutive notes"));
    portaTime.slider.setTooltip ("Portamento glide time");
    velToFilter.slider.setTooltip ("How strongly velocity opens the filter cutoff");

    // The parameter pointers are cached for the envelope drag's change gestures. Every use checks
    // for null, so a missing id only means no gesture is sent.
    for (int i = 0; i < numEnvStages; ++i)
        envParams[(size_t)i] = apvts.getParameter (envParamIds[i]);

    // A change to any envelope knob, from the mouse, the host or automation, repaints only the
    // picture, since the knobs redraw themselves.
    for (auto& knob : env)
        knob.slider.onValueChange = [this] { repaint (envArea); };
    // The glyphs show both the selected waveform and whether the oscillator is on. A change to
    // either repaints just that glyph.
    waveformA.box.onChange = [this] { repaint (waveGlyphA); };
    waveformB.box.onChange = [this] { repaint (waveGlyphB); };
    oscA.button.onStateChange = [this] { repaint (waveGlyphA); };
    oscB.button.onStateChange = [this] { repaint (waveGlyphB); };
}

ModernPanelComponent::~ModernPanelComponent()
{
    // A window closed in the middle of a drag sends no release: the host still gets the end of
    // the gesture that the press began.
    endEnvelopeDrag();
}

void ModernPanelComponent::styleKnob (juce::Slider& slider)
{
    // The rotary arc runs from 1.2 pi to 2.8 pi, clockwise from twelve o'clock. That is a
    // 288-degree sweep with its 72-degree gap centred at the bottom. The text box size set here is
    // replaced by placeKnob once the panel is laid out.
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, true);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 14);
    slider.setPopupMenuEnabled (true);
}

void ModernPanelComponent::makeLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (ui::labelFont (13.0f));
    label.setColour (juce::Label::textColourId, ui::Palette::textSecondary);
    label.setJustificationType (juce::Justification::centred);
    // Captions sit under knobs no wider than the caption: the whole width goes to the text.
    label.setBorderSize ({});
    addAndMakeVisible (label);
}

// Each control gets its settings, joins the panel, is bound to its parameter (so it shows the
// current value at once) and then gets its caption.
void ModernPanelComponent::addSwitch (Switch& s, juce::AudioProcessorValueTreeState& apvts, const char* id,
                                      const juce::String& text)
{
    s.button.setButtonText (text);
    addAndMakeVisible (s.button);
    s.attachment = std::make_unique<ButtonAttachment> (apvts, id, s.button);
}

// Items go in before the attachment is created, so the attachment finds the item matching the
// parameter's current value.
void ModernPanelComponent::addBox (Box& b, juce::AudioProcessorValueTreeState& apvts, const char* id,
                                   const juce::String& caption)
{
    b.box.addItemList (choicesOf (apvts, id), 1);
    addAndMakeVisible (b.box);
    b.attachment = std::make_unique<ComboBoxAttachment> (apvts, id, b.box);
    makeLabel (b.caption, caption);
}

void ModernPanelComponent::addKnob (Knob& k, juce::AudioProcessorValueTreeState& apvts, const char* id,
                                    const juce::String& caption)
{
    styleKnob (k.slider);
    addAndMakeVisible (k.slider);
    k.attachment = std::make_unique<SliderAttachment> (apvts, id, k.slider);
    makeLabel (k.caption, caption);
}

//==============================================================================
std::array<juce::Rectangle<int>, 4> ModernPanelComponent::sectionBounds (int width, int height)
{
    // The margins are 8 px at left and right and 4 px at the top and between sections. stacked is
    // the row height for four full-width rows, and rowH is the row height for three rows.
    const int iw = std::max (0, width - 16);
    const int stacked = (std::max (0, height - 8) - 12) / 4;
    const int rowH = std::max (0, (std::max (0, height - 8) - 8) / 3);
    std::array<juce::Rectangle<int>, 4> sections;
    // Four stacked rows are used when they reach minSectionHeight, and also when even three rows
    // would fall short. Otherwise the layout has three rows, and the third is split into envelope
    // (left) and global (right).
    if (stacked >= minSectionHeight || rowH < minSectionHeight)
    {
        for (int i = 0; i < 4; ++i)
            sections[(size_t)i] = {8, 4 + i * (stacked + 4), iw, stacked};
        return sections;
    }
    // For width 1000, iw = 984 and left = 490. Section 3 then starts at x = 502 and is 490 wide,
    // leaving a 4-px gap.
    const int left = std::max (0, (iw - 4) / 2);
    sections[0] = {8, 4, iw, rowH};
    sections[1] = {8, 4 + rowH + 4, iw, rowH};
    sections[2] = {8, 4 + 2 * (rowH + 4), left, rowH};
    sections[3] = {8 + left + 4, 4 + 2 * (rowH + 4), std::max (0, iw - left - 4), rowH};
    return sections;
}

void ModernPanelComponent::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const auto sections = sectionBounds (W, H);
    // Every section gets the same height, so one secH drives the sizes in all four sections.
    const int secH = sections[0].getHeight();
    const auto sectionTop = [&sections] (int i) { return sections[(size_t)i].getY(); };

    // K is the knob diameter: the section height less 61, kept within 28 to 108. For secH = 128, K
    // = 67, glyphH = 68 (76 clamped) and bandH = 97.
    const int K = clampInt (secH - 61, 28, 108);
    // Windows up to 575 px tall use a fixed 26-px box height. Taller windows use a third of K,
    // capped at 34.
    const int comboH = H <= 575 ? 26 : std::min (K / 3, 34);
    // The switches are never shorter than 28 px or shorter than a box.
    const int toggleH = std::max (comboH, 28);
    // Windows up to 1065 px wide use 150-px boxes. Wider windows use a seventh of the inner width,
    // capped at 200. For W = 1200, that is 1184 / 7 = 169.
    const int comboW = W <= 1065 ? 150 : std::min (std::max (0, W - 16) / 7, 200);
    const int glyphH = clampInt (secH - 52, 40, 68);
    const int xmodW = std::max (K, 60);

    // The band for controls starts 25 px below a section's top, under the title row drawn from y +
    // 5 to y + 25, and ends 6 px above its bottom.
    const int bandH = secH - 31;
    const auto bandTop = [&] (int i) { return sectionTop (i) + 25; };
    // A box row is the box, a 4-px gap and a 15-px caption, comboH + 19 in all, centred in the
    // band.
    const auto boxRowTop = [&] (int i) { return bandTop (i) + std::max (0, (bandH - (comboH + 19)) / 2); };
    // A knob row is K + 30 high (knob, value box and caption), centred in the band.
    const auto knobRowTop = [&] (int i) { return bandTop (i) + std::max (0, (bandH - (K + 30)) / 2); };
    const int glyphTop = bandTop (0) + std::max (0, (bandH - glyphH) / 2);
    // A section's content starts 12 px inside its frame and spans its width less 24.
    const auto contentX = [&sections] (int i) { return sections[(size_t)i].getX() + 12; };
    const auto contentW = [&sections] (int i) { return sections[(size_t)i].getWidth() - 24; };

    // A knob with its value box below it (K + 15 high) and its caption under that.
    const auto placeKnob = [&] (Knob& k, int x, int y, int width)
    {
        k.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, width, 15);
        // The slider gets the full column width while the knob itself is K across. The extra width
        // goes to the value box, and the knob is centred in the column.
        k.slider.setBounds (x, y, width, K + 15);
        k.caption.setBounds (x, y + K + 15, width, 15);
    };
    const auto placeBox = [&] (Box& b, int x, int y, int width)
    {
        b.box.setBounds (x, y, width, comboH);
        b.caption.setBounds (x, y + comboH + 4, width, 15);
    };
    const auto switchTop = [&] (int rowTop, int rowHeight) { return rowTop + (rowHeight - toggleH) / 2; };

    // OSC A and OSC B.
    {
        // OSC A gets 38 percent of the first section's content width. oscDividerX is stored
        // because paint draws the divider line and places the two titles from it.
        const int oscSpan = contentW (0) * 38 / 100;
        oscDividerX = contentX (0) + oscSpan;
        const int rowTop = boxRowTop (0);
        const auto placeOsc = [&] (int x, Switch& toggle, Box& box, juce::Rectangle<int>& glyph)
        {
            // Each oscillator group is laid out left to right: a 54-px switch, an 8-px gap, the
            // box, a 12-px gap and the 108-px glyph. That totals comboW + 182, the width used to
            // centre group A.
            toggle.button.setBounds (x, switchTop (rowTop, comboH), switchWidth, toggleH);
            placeBox (box, x + 62, rowTop, comboW);
            glyph = {x + 62 + comboW + 12, glyphTop, glyphWidth, glyphH};
        };

        const int ax = contentX (0) + std::max (0, (oscSpan - (comboW + 182)) / 2);
        placeOsc (ax, oscA, waveformA, waveGlyphA);

        // Group B is its oscillator group plus a 20-px gap, two knobs 12 px apart, a 20-px gap,
        // the X-Mod box, a 12-px gap and the Amount knob. That sums to comboW + 246 + 3K + xmodW.
        const int groupB = comboW + 246 + 3 * K + xmodW;
        // The group is centred in the space right of the divider. If it does not fit, it starts at
        // the divider.
        const int bx = oscDividerX + std::max (0, (sections[0].getRight() - 12 - oscDividerX - groupB) / 2);
        placeOsc (bx, oscB, waveformB, waveGlyphB);

        const int knobTop = knobRowTop (0);
        const int xL = bx + comboW + 202;
        placeKnob (oscBLevel, xL, knobTop, K);
        placeKnob (oscBDetune, xL + K + 12, knobTop, K);
        // Their captions reach half way into the 12-px gaps beside them.
        for (auto* k : {&oscBLevel, &oscBDetune})
            k->caption.setBounds (k->caption.getBounds().expanded (6, 0));
        const int xmodX = xL + 2 * K + 32;
        placeBox (crossMode, xmodX, rowTop, xmodW);
        const int amountX = xmodX + xmodW + 12;
        placeKnob (crossAmount, amountX, knobTop, K);
        // The Amount caption reaches 12 px beyond each side of its knob.
        crossAmount.caption.setBounds (amountX - 12, knobTop + K + 15, K + 24, 15);
    }

    // VOICE FILTER.
    {
        const int typeW = std::max (K, 70);
        // g is the spacing that leaves eleven equal gaps around the type box and nine knobs. It
        // never drops below 2 px.
        const int g = std::max (2, (contentW (1) - 9 * K - typeW) / 11);
        placeBox (filterType, contentX (1) + g, boxRowTop (1), typeW);

        Knob* const columns[] = {&filter[filterCutoff], &filter[filterReso],     &drive,
                                 &filter[filterEnvAmt], &filter[filterKeytrack], &filter[filterAttack],
                                 &filter[filterDecay],  &filter[filterSustain],  &filter[filterRelease]};
        const int column = K + g;
        // Each column is K + g wide and starts g/2 early, so every knob sits centred with half a
        // gap on each side.
        const int x0 = contentX (1) + 2 * g + typeW - g / 2;
        for (int i = 0; i < 9; ++i)
            placeKnob (*columns[i], x0 + i * column, knobRowTop (1), column);
    }

    // ENVELOPE.
    {
        const int envW = contentW (2) * 42 / 100;
        // The picture starts 27 px below the section top and stops 8 px above its bottom. Its
        // width is 42 percent of the content width.
        envArea = {contentX (2), sectionTop (2) + 27, envW, secH - 35};
        // The four envelope knobs share the width to the right of the picture, with five equal
        // gaps of at least 4 px.
        const int g3 = std::max (4, (std::max (0, contentW (2) - envW) - 4 * K) / 5);
        const int column = K + g3;
        const int x0 = contentX (2) + envW + g3 - g3 / 2;
        for (int i = 0; i < numEnvStages; ++i)
            placeKnob (env[(size_t)i], x0 + i * column, knobRowTop (2), column);
    }

    // GLOBAL.
    {
        // The gaps are sized for six knob widths plus 70 px. The porta switch and the last two
        // knobs sit after the four leading columns.
        const int g4 = std::max (2, (contentW (3) - 6 * K - 70) / 8);
        const int c4 = K + g4;
        const int top = knobRowTop (3);
        const int x0 = contentX (3) + g4 - g4 / 2;
        placeKnob (voices, x0, top, c4);
        placeKnob (volume, x0 + c4, top, c4);
        placeKnob (unison, x0 + 2 * c4, top, c4);
        placeKnob (unisonDetune, x0 + 3 * c4, top, c4);
        const int xp = contentX (3) + g4 + 4 * c4;
        // The switch is wide enough for its track and the whole word "Porta"; the Time column starts clear of it.
        porta.button.setBounds (xp, switchTop (top, K), portaSwitchWidth, toggleH);
        placeKnob (portaTime, xp + portaSwitchWidth + 6, top, c4);
        placeKnob (velToFilter, xp + portaSwitchWidth + 6 + c4, top, c4);
    }
}

//==============================================================================
void ModernPanelComponent::paint (juce::Graphics& g)
{
    using ui::Palette;

    // The bounds are recomputed from the current size with the same function as resized, so the
    // frames and the controls agree.
    const auto sections = sectionBounds (getWidth(), getHeight());
    // Index 0 has no single title because that section draws OSC A and OSC B on either side of the
    // divider.
    static const char* const titles[] = {nullptr, "VOICE FILTER", "ENVELOPE", "GLOBAL"};

    for (int i = 0; i < 4; ++i)
    {
        const auto& bounds = sections[(size_t)i];
        if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
            continue;
        {
            const float x0 = (float)bounds.getX();
            const float w = (float)bounds.getWidth();
            const float h = (float)bounds.getHeight();
            const float y = (float)bounds.getY();
            const juce::Rectangle<float> section (x0, y, w, h);

            g.setGradientFill (juce::ColourGradient::vertical (Palette::surfaceAlt.brighter (0.05f), y,
                                                               Palette::surface.darker (0.1f), y + h));
            g.fillRoundedRectangle (section, 6.0f);
            g.setColour (Palette::outlineDim.withAlpha (0.7f));
            g.drawRoundedRectangle (x0 + 0.25f, y + 0.25f, std::max (0.0f, w - 0.5f), std::max (0.0f, h - 0.5f), 6.0f,
                                    0.8f);

            {
                // The clip is limited to this section's rectangle, so the accent stripe, the two
                // diagonal marks and the top glow cannot spill past its rounded frame.
                juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (section.toNearestInt());
                g.setGradientFill (juce::ColourGradient::horizontal (Palette::primary, x0,
                                                                     Palette::primary.withAlpha (0.55f), x0 + w));
                g.fillRect (x0, y, w, 3.0f);
                g.setColour (Palette::primary.withAlpha (0.35f));
                g.drawLine (x0 + w - 28.0f, y + 5.0f, x0 + w - 12.0f, y + 23.0f, 1.0f);
                g.drawLine (x0 + w - 22.0f, y + 5.0f, x0 + w - 6.0f, y + 23.0f, 1.0f);
                g.setGradientFill (juce::ColourGradient::vertical (Palette::primary.withAlpha (0.12f), y,
                                                                   Palette::primary.withAlpha (0.0f), y + 14.0f));
                g.fillRect (x0, y, w, 14.0f);
            }

            g.setColour (Palette::textPrimary);
            g.setFont (ui::displayFont (12.0f));
            const auto title = [&] (const juce::String& text, float left, float width) {
                g.drawText (text, juce::Rectangle<float> (left, y + 5.0f, width, 20.0f),
                            juce::Justification::centredLeft, true);
            };
            // Sections 1 to 3 draw their one title and skip the oscillator divider.
            if (i > 0)
            {
                title (titles[i], x0 + 12.0f, w - 24.0f);
                continue;
            }
            // Before resized has stored a divider position (oscDividerX below 1), the title split
            // and divider line fall at the section's middle.
            const float sx = oscDividerX >= 1 ? (float)oscDividerX : x0 + std::trunc (w / 2.0f);
            title ("OSC A", x0 + 12.0f, sx - x0 - 12.0f);
            title ("OSC B", sx + 12.0f, x0 + w - sx - 12.0f);
            g.setColour (Palette::outlineDim);
            g.drawVerticalLine ((int)sx, y + 5.0f, y + h - 4.0f);
        }
    }

    drawEnvelopeViz (g);
    drawWaveGlyph (g, waveGlyphA, waveformA.box.getSelectedItemIndex(), oscA.button.getToggleState());
    drawWaveGlyph (g, waveGlyphB, waveformB.box.getSelectedItemIndex(), oscB.button.getToggleState());
}

void ModernPanelComponent::drawWaveGlyph (juce::Graphics& g, juce::Rectangle<int> area, int waveIndex,
                                          bool enabled) const
{
    using ui::Palette;
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    const auto r = area.toFloat();
    drawWell (g, r, 4.0f);

    const float left = r.getX() + 8.0f;
    const float top = r.getY() + 8.0f;
    const float pw = std::max (0.0f, r.getWidth() - 16.0f);
    const float ph = std::max (0.0f, r.getHeight() - 16.0f);
    const float bottom = top + ph;
    const float P = pw / 2.0f;

    juce::Path wave;
    // The shape depends only on the box's item index. Indices 0 to 3 draw pulses with the duties
    // listed, 4 a triangle, 5 a ramp, and anything above a stepped pattern. An index of -1
    // (nothing selected) draws a 50 percent pulse.
    if (waveIndex <= 3)
    {
        static constexpr float duties[] = {0.25f, 0.5f, 0.75f, 0.125f};
        // The glyph shows two periods of width P each. A duty of 0.25 on a 92-px plot gives P = 46
        // and a high part of 11.5 px per period.
        const float dP = (waveIndex < 0 ? 0.5f : duties[waveIndex]) * P;
        wave.startNewSubPath (left, top);
        wave.lineTo (left + dP, top);
        wave.lineTo (left + dP, bottom);
        wave.lineTo (left + P, bottom);
        wave.lineTo (left + P, top);
        wave.lineTo (left + P + dP, top);
        wave.lineTo (left + P + dP, bottom);
        wave.lineTo (left + 2.0f * P, bottom);
    }
    else if (waveIndex == 4)
    {
        wave.startNewSubPath (left, bottom);
        wave.lineTo (left + P / 2.0f, top);
        wave.lineTo (left + P, bottom);
        wave.lineTo (left + 1.5f * P, top);
        wave.lineTo (left + 2.0f * P, bottom);
    }
    else if (waveIndex == 5)
    {
        wave.startNewSubPath (left, bottom);
        wave.lineTo (left + P, top);
        wave.lineTo (left + P, bottom);
        wave.lineTo (left + 2.0f * P, top);
        wave.lineTo (left + 2.0f * P, bottom);
    }
    else
    {
        static constexpr float levels[] = {0.7f,  0.15f, 0.9f, 0.45f, 0.25f, 1.0f,
                                           0.55f, 0.05f, 0.8f, 0.35f, 0.6f,  0.2f};
        // The stepped pattern is twelve equal steps across the plot. Each one holds its level from
        // the table and then jumps vertically to the next.
        const float step = pw / 12.0f;
        const auto levelY = [&] (int k) { return bottom - levels[k] * ph; };
        wave.startNewSubPath (left, levelY (0));
        for (int k = 1; k < 12; ++k)
        {
            wave.lineTo (left + (float)k * step, levelY (k - 1));
            wave.lineTo (left + (float)k * step, levelY (k));
        }
        wave.lineTo (left + 12.0f * step, levelY (11));
    }

    const auto stroke = [&] (float thickness) {
        g.strokePath (wave,
                      juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // An enabled oscillator is drawn as a wide translucent stroke under a thin solid one, which
    // gives a glow. A disabled one gets only the thin dim stroke.
    if (enabled)
    {
        g.setColour (Palette::hot.withAlpha (0.28f));
        stroke (4.5f);
        g.setColour (Palette::hot);
    }
    else
    {
        g.setColour (Palette::textDim);
    }
    stroke (1.8f);
}

//==============================================================================
ModernPanelComponent::EnvHandles ModernPanelComponent::computeEnvHandles()
{
    EnvHandles handles;
    const auto area = envArea.toFloat();
    // The plot is envArea shrunk by the insets, and never negative in size.
    handles.plot = {area.getX() + envPlotInsetX, area.getY() + envPlotInsetY,
                    std::max (0.0f, area.getWidth() - 2.0f * envPlotInsetX),
                    std::max (0.0f, area.getHeight() - 2.0f * envPlotInsetY)};
    const auto& plot = handles.plot;
    const float bottom = plot.getBottom();

    const auto position = [this] (int stage)
    {
        auto& knob = env[(size_t)stage].slider;
        // Each stage's slider value is used as its proportion along the slider's range, from 0 to
        // 1, so a skewed range is shown as the slider itself shows it.
        return (float)knob.valueToProportionOfLength (knob.getValue());
    };
    // Each time stage can use up to a quarter of the plot width. Attack, decay and release at full
    // value plus the 0.9-wide plateau total 3.9 segments, which always fits.
    const float seg = 0.25f * plot.getWidth();
    const float x0 = plot.getX() + std::max (position (envAttack) * seg, envMinSegment);
    const float sy = bottom - position (envSustain) * plot.getHeight();
    const float x1 = x0 + std::max (position (envDecay) * seg, envMinSegment);
    const float x2 = x1 + envSustainLength * seg;
    // For a 400-px plot (seg = 100), attack 0.5, decay 0, sustain 0.6 in a 100-px height and
    // release 1: x0 = left + 50, x1 = x0 + 3, sy = bottom - 60, x2 = x1 + 90 and x3 = x2 + 100.
    const float x3 = x2 + std::max (position (envRelease) * seg, envMinSegment);

    // The handles are the attack peak at the top, the decay end and sustain end at the sustain
    // level, and the release end on the baseline.
    handles.points = {juce::Point<float> (x0, plot.getY()), {x1, sy}, {x2, sy}, {x3, bottom}};
    return handles;
}

bool ModernPanelComponent::inGrownEnvArea (juce::Point<float> p) const
{
    const float left = (float)(envArea.getX() - envHitMargin);
    const float top = (float)(envArea.getY() - envHitMargin);
    // The right and bottom edges are exclusive, as in a JUCE Rectangle.
    return p.x >= left && p.y >= top && p.x < left + (float)std::max (0, envArea.getWidth() + 2 * envHitMargin) &&
           p.y < top + (float)std::max (0, envArea.getHeight() + 2 * envHitMargin);
}

int ModernPanelComponent::hitTestEnvHandle (juce::Point<float> position)
{
    // Returns -1 when the picture has no area or the point lies outside the grown area.
    if (envArea.getWidth() <= 0 || envArea.getHeight() <= 0 || !inGrownEnvArea (position))
        return -1;

    const auto handles = computeEnvHandles();
    int best = -1;
    float bestDistance = envHitRadius;
    for (int i = 0; i < numEnvStages; ++i)
    {
        const float distance = handles.points[(size_t)i].getDistanceFrom (position);
        // The closest handle within envHitRadius wins. Since the test is strict, a tie keeps the
        // lower stage.
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void ModernPanelComponent::drawEnvelopeViz (juce::Graphics& g)
{
    using ui::Palette;
    if (envArea.getWidth() <= 0 || envArea.getHeight() <= 0)
        return;

    const auto handles = computeEnvHandles();
    const auto& plot = handles.plot;
    const auto& pts = handles.points;
    const float bottom = plot.getBottom();
    const auto area = envArea.toFloat();

    drawWell (g, area, 5.0f);

    g.setColour (Palette::outlineDim.withAlpha (0.8f));
    // The baseline the envelope rises from and returns to.
    g.drawLine (plot.getX(), bottom, plot.getRight(), bottom, 1.0f);

    juce::Path curve;
    curve.startNewSubPath (plot.getX(), bottom);
    curve.lineTo (pts[0]);
    // The decay and release curves use a control point 30 percent along each segment and near its
    // lower end. That bows the lines into a fast-then-slow fall.
    curve.quadraticTo (pts[0].x + 0.3f * (pts[1].x - pts[0].x), pts[1].y + 0.1f * (pts[0].y - pts[1].y), pts[1].x,
                       pts[1].y);
    curve.lineTo (pts[2]);
    curve.quadraticTo (pts[2].x + 0.3f * (pts[3].x - pts[2].x), pts[3].y - 0.1f * (pts[3].y - pts[2].y), pts[3].x,
                       pts[3].y);

    auto fill = curve;
    // The curve starts and ends on the baseline, so closing it encloses the area under the
    // envelope for the gradient fill.
    fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient::vertical (Palette::primary.withAlpha (0.3f), plot.getY(),
                                                       Palette::primary.withAlpha (0.02f), bottom));
    g.fillPath (fill);

    g.setColour (Palette::hot);
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    for (int i = 0; i < numEnvStages; ++i)
    {
        const auto p = pts[(size_t)i];
        float radius = 3.0f;
        // The handle being dragged or hovered gets a halo and a larger dot.
        if (i == dragHandle || i == hoverHandle)
        {
            g.setColour (Palette::hot.withAlpha (0.35f));
            g.fillEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (p));
            radius = 5.0f;
        }
        g.setColour (Palette::secondary);
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (p));
    }
}

//==============================================================================
juce::ComboBox* ModernPanelComponent::waveBoxAt (juce::Point<float> position)
{
    // If the two glyphs overlap, the A glyph is checked first and wins.
    if (waveGlyphA.toFloat().contains (position))
        return &waveformA.box;
    if (waveGlyphB.toFloat().contains (position))
        return &waveformB.box;
    return nullptr;
}

void ModernPanelComponent::mouseMove (const juce::MouseEvent& e)
{
    // The envelope is repainted only when the hovered handle changes, not on every move.
    const int h = hitTestEnvHandle (e.position);
    if (h != hoverHandle)
    {
        hoverHandle = h;
        repaint (envArea);
    }

    // The cursor shows what a press would do: move a handle, click a glyph, or nothing.
    if (hoverHandle >= 0)
        setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    else if (waveBoxAt (e.position) != nullptr)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ModernPanelComponent::mouseExit (const juce::MouseEvent&)
{
    // Clears any hover highlight once the pointer leaves the panel.
    if (hoverHandle != -1)
    {
        hoverHandle = -1;
        repaint (envArea);
    }
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ModernPanelComponent::mouseDown (const juce::MouseEvent& e)
{
    // A press on a handle starts a drag and returns, so it never reaches a glyph. A press in the
    // grown area that misses every handle falls through with dragHandle = -1.
    if (inGrownEnvArea (e.position))
    {
        dragHandle = hitTestEnvHandle (e.position);
        if (dragHandle >= 0)
        {
            // The gesture is opened on the parameter before any drag value is set. mouseUp or the
            // destructor closes it.
            if (auto* param = envParams[(size_t)dragHandle])
                param->beginChangeGesture();
            repaint (envArea);
            return;
        }
    }
    else
    {
        dragHandle = -1;
    }

    auto* box = waveBoxAt (e.position);
    if (box == nullptr)
        return;
    // A popup-menu click opens the box's list. Any other click steps to the next item and wraps:
    // with 7 items, index 6 goes to 0, and index -1 goes to 0.
    if (e.mods.isPopupMenu())
        box->showPopup();
    else
        box->setSelectedItemIndex ((box->getSelectedItemIndex() + 1) % std::max (1, box->getNumItems()),
                                   juce::sendNotificationAsync);
}

void ModernPanelComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle < 0)
        return;

    const auto handles = computeEnvHandles();
    const auto& plot = handles.plot;
    // The segment width and plot height are kept at least 1 px so the divisions below cannot
    // divide by zero.
    const float segW = std::max (0.25f * plot.getWidth(), 1.0f);
    const float hMax = std::max (plot.getHeight(), 1.0f);
    const float x = (float)e.x;
    const float y = (float)e.y;

    float t = 0.0f;
    // Each stage is measured from the handle before it. Attack is measured from the plot's left
    // edge, decay from the attack peak and release from the sustain end. Sustain follows height
    // above the baseline. With seg = 100, a pointer 150 px right of the plot's left edge gives
    // attack t = 1.5, clamped to 1.
    switch (dragHandle)
    {
        case envAttack:
            t = (x - plot.getX()) / segW;
            break;
        case envDecay:
            t = (x - handles.points[0].x) / segW;
            break;
        case envSustain:
            t = (plot.getBottom() - y) / hMax;
            break;
        default:
            t = (x - handles.points[2].x) / segW;
            break;
    }

    // Synchronous, so the parameter takes every value of the drag inside the gesture that the
    // press began and the release ends.
    auto& knob = env[(size_t)dragHandle].slider;
    // The proportion is clamped to 0 to 1 and converted back through the slider's own range, the
    // inverse of position() in computeEnvHandles.
    knob.setValue (knob.proportionOfLengthToValue (juce::jlimit (0.0, 1.0, (double)t)), juce::sendNotificationSync);
}

void ModernPanelComponent::mouseUp (const juce::MouseEvent&)
{
    // Releases that did not start an envelope drag do nothing here.
    if (dragHandle < 0)
        return;
    endEnvelopeDrag();
    // Repainting after the drag ends returns the handle to its normal size.
    repaint (envArea);
}

void ModernPanelComponent::endEnvelopeDrag()
{
    // Safe to call twice. The first call resets dragHandle, so mouseUp and the destructor never
    // end the same gesture twice.
    if (dragHandle < 0)
        return;
    if (auto* param = envParams[(size_t)dragHandle])
        param->endChangeGesture();
    dragHandle = -1;
}
} // namespace vesk
