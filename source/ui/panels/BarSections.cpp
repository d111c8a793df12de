/*
 * Provides shared geometry and painting for a bar split into equal-width sections, each with a
 * header holding a lamp and title over a body. Every section position derives from barWidth
 * divided by the section count, so paintBar, toggleBounds, bodyBounds and glowArea line up with
 * each other and with the sectionAt hit test. A ToggleButton per section sits over its lamp and
 * switches the section on or off. paintBar and paintVeils read those states. repaintTick redraws
 * only the pulsing lamp glows unless the set of lit sections has changed. The placement helpers
 * lay out captioned knobs and choice boxes inside each body.
 */
#include "ui/panels/BarSections.h"

#include "ui/shell/BrennikUi.h"

#include <cmath>

namespace vesk::ui
{
namespace
{
// These set the pill size, the knob diameter inside it and how far the glow reaches past the pill
// on each side; paintLamp and glowArea must agree on them.
constexpr float lampWidth = 30.0f;
constexpr float lampHeight = 15.0f;
constexpr float lampKnob = 11.0f;
constexpr float lampGlowGrow = 4.0f;
} // namespace

// Never below 1, so sectionAt can divide by it even with zero sections or a bar narrower than the
// section count.
int BarSections::sectionWidth (int barWidth, int sections)
{
    return juce::jmax (1, paintSectionWidth (barWidth, sections));
}

int BarSections::paintSectionWidth (int barWidth, int sections)
{
    // May be 0 when there are no sections. Integer division leaves any remainder at the right end:
    // 603 over 4 gives 150, with 3 pixels spare.
    return sections > 0 ? barWidth / sections : 0;
}

int BarSections::sectionAt (int x, int barWidth, int sections)
{
    // Clamps to the last section: with 4 sections on a 600-wide bar, x 460 gives 3 and x 640 still
    // gives 3. With no sections it gives 0.
    return juce::jlimit (0, juce::jmax (0, sections - 1), x / sectionWidth (barWidth, sections));
}

juce::Rectangle<int> BarSections::toggleBounds (int index, int barWidth, int sections)
{
    // A 32-pixel square over the lamp, starting one pixel left of the 30-wide pill, so a click on
    // the lamp hits the toggle.
    return {index * sectionWidth (barWidth, sections) + lampInset - 1, 4, 32, 32};
}

juce::Rectangle<int> BarSections::bodyBounds (int index, int barWidth, int sections)
{
    const auto w = sectionWidth (barWidth, sections);
    return {index * w, bodyTop, w, bodyHeight};
}

juce::Rectangle<int> BarSections::innerArea (juce::Rectangle<int> body)
{
    // Shrinks by innerMargin on every side, never to a negative size.
    return {body.getX() + innerMargin, body.getY() + innerMargin, juce::jmax (0, body.getWidth() - 2 * innerMargin),
            juce::jmax (0, body.getHeight() - 2 * innerMargin)};
}

void BarSections::paintBar (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::StringArray& titles,
                            const Toggles& toggles, const Look& look)
{
    const auto width = bounds.getWidth();
    const auto height = bounds.getHeight();
    // Only sections that have both a title and a toggle are drawn.
    const auto sections = juce::jmin (titles.size(), toggles.size());
    const auto hh = juce::jmin (headerHeight, height);
    const auto w = paintSectionWidth (width, sections);

    paintHeaderBand (g, width, hh, look);
    for (int i = 0; i < sections; ++i)
    {
        paintSectionHeader (g, i * w, w, hh, titles[i], toggles[i]->getToggleState(), look.fillOnCells);
        // A divider goes at the right edge of every header but the last, 8 pixels short of its top
        // and bottom.
        if (i < sections - 1)
        {
            g.setColour (Palette::outlineDim.withAlpha (0.5f));
            g.drawVerticalLine (i * w + w, 8.0f, static_cast<float> (hh - 8));
        }
    }

    // The body fill stops at bodyTop + bodyHeight unless look.bodyToBottom stretches it to the
    // bar's bottom.
    const auto bodyBottom = look.bodyToBottom ? height : bodyTop + bodyHeight;
    g.setColour (Palette::surfaceHi);
    g.fillRect (0, bodyTop, width, juce::jmax (0, bodyBottom - bodyTop));
    g.setColour (Palette::outlineDim.withAlpha (0.6f));
    g.fillRect (0, bodyTop, width, 1);
    const auto dividerBottom = static_cast<float> (look.bodyToBottom ? height - 4 : 176);
    g.setColour (Palette::outlineDim.withAlpha (0.35f));
    for (int k = 1; k < sections; ++k)
        g.drawVerticalLine (k * w, 44.0f, dividerBottom);
}

void BarSections::paintHeaderBand (juce::Graphics& g, int width, int height, const Look& look)
{
    g.setGradientFill (juce::ColourGradient::vertical (Palette::surface, 0.0f, Palette::background.brighter (0.05f),
                                                       static_cast<float> (height)));
    g.fillRect (0, 0, width, height);
    g.setColour (look.accent.withAlpha (look.accentAlpha));
    g.fillRect (0, 0, width, 2);
}

void BarSections::paintSectionHeader (juce::Graphics& g, int x, int cellWidth, int height, const juce::String& title,
                                      bool on, bool fillCell)
{
    if (on && fillCell)
    {
        g.setColour (Palette::surfaceHi.withAlpha (0.35f));
        g.fillRect (x, 0, juce::jmax (0, cellWidth), height);
    }

    paintLamp (g, static_cast<float> (x + lampInset), static_cast<float> (height) / 2.0f, on);

    g.setColour (on ? Palette::textPrimary : Palette::textHint); // an off section's name is still read
    g.setFont (displayFont (12.0f));
    const auto titleWidth = juce::jmax (0, juce::jmax (0, cellWidth - titleInset) - 8);
    g.drawText (title, x + titleInset, 0, titleWidth, height, juce::Justification::centredLeft, true);
}

float BarSections::pulse (juce::uint32 t)
{
    // The phase runs from 0 to 1 over pulsePeriodMs and the sine maps it into 0..1: a quarter
    // period in gives 1, three quarters gives 0.
    const auto phase = static_cast<float> (t % pulsePeriodMs) / static_cast<float> (pulsePeriodMs);
    return 0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * phase);
}

void BarSections::paintLamp (juce::Graphics& g, float px, float cy, bool on)
{
    const auto py = cy - lampHeight / 2.0f;
    const juce::Rectangle<float> pill (px, py, lampWidth, lampHeight);
    if (on)
    {
        const auto p = pulse (juce::Time::getMillisecondCounter());
        // The glow alpha swings between 0.12 and 0.22 with the pulse; the on knob sits at the
        // right end of the pill, from px+17 to px+28.
        g.setColour (Palette::hot.withAlpha (0.12f + 0.1f * p));
        g.fillRoundedRectangle (pill.expanded (lampGlowGrow), lampHeight / 2.0f + lampGlowGrow);
        g.setColour (Palette::hot);
        g.fillRoundedRectangle (pill, lampHeight / 2.0f);
        g.setColour (Palette::secondary);
        g.fillEllipse (px + 17.0f, cy - lampKnob / 2.0f, lampKnob, lampKnob);
    }
    else
    {
        g.setColour (Palette::background.darker (0.4f));
        g.fillRoundedRectangle (pill, lampHeight / 2.0f);
        g.setColour (Palette::outlineDim);
        g.drawRoundedRectangle (pill, lampHeight / 2.0f, 1.5f);
        g.setColour (Palette::textDim);
        // The off knob sits at the left end of the pill, from px+2.
        g.fillEllipse (px + 2.0f, cy - lampKnob / 2.0f, lampKnob, lampKnob);
    }
}

juce::Rectangle<int> BarSections::glowArea (int index, int barWidth, int barHeight, int sections)
{
    // Mirrors the glow rectangle in paintLamp, using the same section width and header cap as
    // paintBar. It grows one pixel more and rounds outward so the repainted area covers the
    // antialiased edge.
    const auto px = static_cast<float> (index * paintSectionWidth (barWidth, sections) + lampInset);
    const auto cy = static_cast<float> (juce::jmin (headerHeight, barHeight)) / 2.0f;
    return juce::Rectangle<float> (px, cy - lampHeight / 2.0f, lampWidth, lampHeight)
        .expanded (lampGlowGrow + 1.0f)
        .getSmallestIntegerContainer();
}

juce::RectangleList<int> BarSections::repaintTick (juce::Component& bar, const Toggles& toggles, juce::uint32& shownOn)
{
    juce::uint32 on = 0;
    // Bit i is set when toggle i is on, so toggles 0 and 2 on give 5.
    for (int i = 0; i < toggles.size(); ++i)
        if (toggles[i]->getToggleState())
            on |= 1u << i;

    juce::RectangleList<int> areas;
    // A change in which sections are on repaints the whole bar, because header fills, titles and
    // lamps all depend on it; otherwise only the lit lamps' glows are repainted, to animate the
    // pulse.
    if (on != shownOn)
    {
        shownOn = on;
        areas.add (bar.getLocalBounds());
    }
    else
    {
        for (int i = 0; i < toggles.size(); ++i)
            if ((on & (1u << i)) != 0)
                areas.add (glowArea (i, bar.getWidth(), bar.getHeight(), toggles.size()));
    }
    for (const auto& area : areas)
        bar.repaint (area);
    return areas;
}

void BarSections::paintVeils (juce::Graphics& g, int barWidth, const Toggles& toggles)
{
    // Covers the body of each section whose toggle is off with the background colour at 55%
    // opacity.
    g.setColour (Palette::background.withAlpha (0.55f));
    for (int i = 0; i < toggles.size(); ++i)
        if (!toggles[i]->getToggleState())
            g.fillRect (bodyBounds (i, barWidth, toggles.size()));
}

void BarSections::flipOnHeaderPress (const juce::MouseEvent& e, int barWidth, const Toggles& toggles)
{
    // Presses outside the header, or with no toggles, are ignored; otherwise the section under x
    // flips with a notification so its listeners hear the change.
    if (!isHeaderPress (e.getPosition()) || toggles.isEmpty())
        return;
    auto* toggle = toggles[sectionAt (e.x, barWidth, toggles.size())];
    toggle->setToggleState (!toggle->getToggleState(), juce::sendNotification);
}

void BarSections::placeToggles (int barWidth, const Toggles& toggles)
{
    for (int i = 0; i < toggles.size(); ++i)
        toggles[i]->setBounds (toggleBounds (i, barWidth, toggles.size()));
}

int BarSections::columnWidth (int innerWidth, int columns)
{
    // Splits the inner width into equal columns after the gaps between them, but never narrower
    // than minKnobColumn, so many columns can run past the area.
    return juce::jmax (minKnobColumn, (innerWidth - gap * (columns - 1)) / columns);
}

void BarSections::placeCaptioned (juce::Rectangle<int> column, juce::Label& caption, juce::Component& control)
{
    caption.setBounds (column.removeFromTop (captionHeight));
    control.setBounds (column);
}

juce::Rectangle<int> BarSections::takeColumn (juce::Rectangle<int>& row, int width, bool gapBefore)
{
    // Takes the gap first when asked, which is how placeColumns puts gaps only between columns.
    if (gapBefore)
        row.removeFromLeft (gap);
    return row.removeFromLeft (width);
}

void BarSections::placeColumns (juce::Rectangle<int> row, int width, std::initializer_list<Column> columns)
{
    bool first = true;
    for (const auto& column : columns)
    {
        placeCaptioned (takeColumn (row, width, !first), column.caption, column.control);
        first = false;
    }
}

std::pair<juce::Rectangle<int>, juce::Rectangle<int>> BarSections::splitRows (juce::Rectangle<int> area)
{
    const auto h = area.getHeight();
    // The top row gets (h − gap)/2 rounded down and clamped to the area; the bottom row gets what
    // remains after the gap, so an odd spare pixel lands in the bottom row.
    auto top = area.removeFromTop (juce::jlimit (0, h, (h - gap) / 2));
    area.removeFromTop (gap);
    return {top, area};
}

juce::Rectangle<int> BarSections::centredLine (juce::Rectangle<int> area)
{
    const auto r = area.getHeight();
    // Centres a band lineHeight tall; an area shorter than that gives an offset of 0 and a band
    // cut to the area's height.
    area.removeFromTop (juce::jlimit (0, r, (r - lineHeight) / 2));
    return area.removeFromTop (lineHeight);
}

void BarSections::styleKnob (juce::Slider& slider, int textBoxWidth, int textBoxHeight)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The arc runs from 1.2π to 2.8π, a 288-degree sweep centred on the top with its gap at the
    // bottom, and stops at both ends.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, true);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    slider.setPopupMenuEnabled (true);
}

void BarSections::styleCaption (juce::Label& label, const juce::String& text, float height, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (labelFont (height));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centred);
}

std::unique_ptr<SliderAttachment> BarSections::addKnob (juce::Component& owner,
                                                        juce::AudioProcessorValueTreeState& apvts, juce::Slider& knob,
                                                        juce::Label& caption, const juce::String& parameterId,
                                                        const juce::String& captionText, const juce::String& tooltip)
{
    styleKnob (knob);
    knob.setTooltip (tooltip);
    owner.addAndMakeVisible (knob);
    // The attachment is made after the knob is styled and shown; the link lasts only as long as
    // the caller keeps the returned pointer.
    auto attachment = std::make_unique<SliderAttachment> (apvts, parameterId, knob);
    styleKnobCaption (caption, captionText);
    owner.addAndMakeVisible (caption);
    return attachment;
}

std::unique_ptr<ComboBoxAttachment>
BarSections::addChoiceBox (juce::Component& owner, juce::AudioProcessorValueTreeState& apvts, juce::ComboBox& box,
                           const juce::String& parameterId, const juce::StringArray& items, const juce::String& tooltip)
{
    // Item ids start at 1 because a ComboBox reserves 0 for no selection; items are added before
    // the attachment so it can select the parameter's current choice.
    box.addItemList (items, 1);
    box.setTooltip (tooltip);
    owner.addAndMakeVisible (box);
    return std::make_unique<ComboBoxAttachment> (apvts, parameterId, box);
}

void BarSections::styleKnobCaption (juce::Label& label, const juce::String& text)
{
    styleCaption (label, text, 11.0f, Palette::textHint);
}

void BarSections::configureHeaderToggle (juce::Component& owner, juce::ToggleButton& toggle,
                                         juce::LookAndFeel& invisible, const juce::String& text)
{
    toggle.setClickingTogglesState (true);
    // The toggle draws with the given look-and-feel while the bar paints the lamp beneath it, so
    // that look-and-feel must outlive the toggle's use of it.
    toggle.setLookAndFeel (&invisible);
    toggle.setWantsKeyboardFocus (true);
    toggle.setTooltip (text);
    toggle.setTitle (text);
    owner.addAndMakeVisible (toggle);
}
} // namespace vesk::ui
