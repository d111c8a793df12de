/*
 * Holds what every bar built on it shares: the parameter tree, the section titles and look, a
 * repaint timer, and helpers that style a control, add it as a child and bind it to a parameter.
 * Derived classes supply sectionToggles, one lamp per section, and layoutSection. Resizing,
 * painting, header presses and each timer tick ask sectionToggles afresh, and the number of
 * toggles sets how many section bodies are laid out. Each helper returns its attachment as a
 * unique_ptr, so the caller must keep it or the binding is dropped at once.
 */
#include "ui/panels/SectionBarComponent.h"

namespace vesk
{
using ui::BarSections;

SectionBarComponent::SectionBarComponent (juce::AudioProcessorValueTreeState& parameters,
                                          juce::StringArray sectionTitles, BarSections::Look barLook)
    : apvts (parameters)
    , titles (std::move (sectionTitles))
    , look (barLook)
{
    // Repaints are driven by this timer at BarSections::repaintHz ticks per second, from
    // construction until the destructor stops it.
    startTimerHz (BarSections::repaintHz);
}

SectionBarComponent::~SectionBarComponent()
{
    stopTimer();
}

std::unique_ptr<ui::ButtonAttachment> SectionBarComponent::addHeaderToggle (juce::ToggleButton& toggle,
                                                                            const juce::String& parameterId,
                                                                            const juce::String& tooltip)
{
    // The attachment is made after styling, and on construction it sets the toggle to the
    // parameter's current state.
    BarSections::configureHeaderToggle (*this, toggle, invisibleLAF, tooltip);
    return std::make_unique<ui::ButtonAttachment> (apvts, parameterId, toggle);
}

std::unique_ptr<ui::SliderAttachment> SectionBarComponent::addKnob (juce::Slider& knob, juce::Label& caption,
                                                                    const juce::String& parameterId,
                                                                    const juce::String& captionText,
                                                                    const juce::String& tooltip)
{
    return BarSections::addKnob (*this, apvts, knob, caption, parameterId, captionText, tooltip);
}

std::unique_ptr<ui::ComboBoxAttachment> SectionBarComponent::addChoiceBox (juce::ComboBox& box,
                                                                           const juce::String& parameterId,
                                                                           const juce::StringArray& items,
                                                                           const juce::String& tooltip)
{
    return BarSections::addChoiceBox (*this, apvts, box, parameterId, items, tooltip);
}

void SectionBarComponent::addCaption (juce::Label& caption, const juce::String& text)
{
    BarSections::styleKnobCaption (caption, text);
    addAndMakeVisible (caption);
}

std::unique_ptr<ui::ButtonAttachment> SectionBarComponent::addSyncToggle (juce::ToggleButton& toggle,
                                                                          const juce::String& parameterId,
                                                                          const juce::String& tooltip)
{
    toggle.setButtonText ("Sync");
    // Only the tick takes the bar's accent colour; the text colour is left to the caller.
    toggle.setColour (juce::ToggleButton::tickColourId, look.accent);
    toggle.setTooltip (tooltip);
    addAndMakeVisible (toggle);
    return std::make_unique<ui::ButtonAttachment> (apvts, parameterId, toggle);
}

std::unique_ptr<ui::ComboBoxAttachment> SectionBarComponent::addSyncDivisionBox (juce::ComboBox& box,
                                                                                 const juce::String& parameterId,
                                                                                 const juce::String& tooltip)
{
    // Nine divisions, straight notes from 1/1 to 1/32 followed by the 1/4, 1/8 and 1/16 triplets,
    // shown in this order.
    return addChoiceBox (box, parameterId, {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T"},
                         tooltip);
}

void SectionBarComponent::placeSyncRow (juce::Rectangle<int> row, int width, juce::ToggleButton& toggle,
                                        juce::ComboBox& box)
{
    // The toggle gets at most 60 px or half the section width (width 100 gives 50 px), and the box
    // then takes all that remains of the row.
    toggle.setBounds (BarSections::takeColumn (row, juce::jmin (60, width / 2), false));
    box.setBounds (BarSections::takeColumn (row, row.getWidth(), true));
}

void SectionBarComponent::resized()
{
    // The toggles are fetched once, so the lamp placement and the count of section bodies agree;
    // body i is passed to layoutSection as section i.
    const auto toggles = sectionToggles();
    BarSections::placeToggles (getWidth(), toggles);
    for (int i = 0; i < toggles.size(); ++i)
        layoutSection (BarSections::bodyBounds (i, getWidth(), toggles.size()), i);
}

void SectionBarComponent::paint (juce::Graphics& g)
{
    BarSections::paintBar (g, getLocalBounds(), titles, sectionToggles(), look);
}

void SectionBarComponent::paintOverChildren (juce::Graphics& g)
{
    // This runs after the children paint, so whatever paintVeils draws lies over the section
    // controls.
    BarSections::paintVeils (g, getWidth(), sectionToggles());
}

void SectionBarComponent::mouseDown (const juce::MouseEvent& e)
{
    // The press position, bar width and current toggles are handed to BarSections, which works out
    // the section header that was hit.
    BarSections::flipOnHeaderPress (e, getWidth(), sectionToggles());
}

void SectionBarComponent::timerCallback()
{
    // shownSections is a member, so it outlives each tick and goes to repaintTick with the current
    // toggles every time.
    BarSections::repaintTick (*this, sectionToggles(), shownSections);
}
} // namespace vesk
