#pragma once

#include "ui/panels/BarSections.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vesk
{
// A bottom bar built from the shared bar sections: it paints the header band, lamps, titles and
// veils, flips a section's switch on a header press, places the header toggles and repaints the
// glowing lamps on its timer. A bar says which toggles head its sections and lays out each body.
class SectionBarComponent : public juce::Component, private juce::Timer
{
public:
    ~SectionBarComponent() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

protected:
    SectionBarComponent (juce::AudioProcessorValueTreeState& apvts, juce::StringArray titles,
                         ui::BarSections::Look look);

    // The header toggle of each section, in section order.
    virtual ui::BarSections::Toggles sectionToggles() = 0;
    virtual void layoutSection (juce::Rectangle<int> area, int index) = 0;

    // A header toggle bound to the parameter; it draws nothing, the bar paints its lamp.
    std::unique_ptr<ui::ButtonAttachment> addHeaderToggle (juce::ToggleButton& toggle, const juce::String& parameterId,
                                                           const juce::String& tooltip);
    std::unique_ptr<ui::SliderAttachment> addKnob (juce::Slider& knob, juce::Label& caption,
                                                   const juce::String& parameterId, const juce::String& captionText,
                                                   const juce::String& tooltip);
    std::unique_ptr<ui::ComboBoxAttachment> addChoiceBox (juce::ComboBox& box, const juce::String& parameterId,
                                                          const juce::StringArray& items, const juce::String& tooltip);
    void addCaption (juce::Label& caption, const juce::String& text);
    // A "Sync" switch ticked in the bar's accent, and a box of the tempo-sync note divisions.
    std::unique_ptr<ui::ButtonAttachment> addSyncToggle (juce::ToggleButton& toggle, const juce::String& parameterId,
                                                         const juce::String& tooltip);
    std::unique_ptr<ui::ComboBoxAttachment> addSyncDivisionBox (juce::ComboBox& box, const juce::String& parameterId,
                                                                const juce::String& tooltip);
    // The sync switch on the left of the row (at most 60 pixels or half of `width`), its box in the rest.
    static void placeSyncRow (juce::Rectangle<int> row, int width, juce::ToggleButton& toggle, juce::ComboBox& box);

    juce::AudioProcessorValueTreeState& apvts;

private:
    friend struct BarTestAccess;

    void timerCallback() override;

    // Declared before the derived bars' toggles exist, so it outlives every toggle that uses it.
    ui::InvisibleToggleLookAndFeel invisibleLAF;
    const juce::StringArray titles;
    const ui::BarSections::Look look;
    juce::uint32 shownSections = 0; // switch states of the last whole repaint, bit per section

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionBarComponent)
};
} // namespace vesk
