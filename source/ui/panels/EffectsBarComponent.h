/*
 * Declares the effects bar as a SectionBarComponent that overrides two hooks. One lists the header
 * toggles and the other lays out one section by index. For each effect it owns the header toggle,
 * the body controls, their caption labels and the attachments that bind them to parameters. The
 * members are grouped per effect in section order.
 */
#pragma once

#include "ui/panels/SectionBarComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vesk
{
// The bottom bar of the effects chain: CRUSH, FILTER, CHORUS, DELAY and REVERB, each with a lamp
// in its header that switches the effect and captioned knobs in its body.
class EffectsBarComponent : public SectionBarComponent
{
public:
    explicit EffectsBarComponent (juce::AudioProcessorValueTreeState& parameters);

    // Matches the five titles, the five toggles returned by sectionToggles and the five cases
    // handled by layoutSection.
    static constexpr int numSections = 5;

private:
    // Returns the header toggles of CRUSH, FILTER, CHORUS, DELAY and REVERB, in that order.
    ui::BarSections::Toggles sectionToggles() override;
    // Places the controls of section index inside area. Any index outside 0 to 4 is ignored.
    void layoutSection (juce::Rectangle<int> area, int index) override;

    juce::ToggleButton crushToggle;
    // Each attachment is declared after the control it binds. Members are destroyed in reverse
    // order, so the attachment goes before its control.
    std::unique_ptr<ui::ButtonAttachment> crushToggleAttachment;
    juce::Slider bitDepthKnob, rateReduceKnob, crushMixKnob;
    std::unique_ptr<ui::SliderAttachment> bitDepthAttachment, rateReduceAttachment, crushMixAttachment;
    juce::Label bitDepthLabel, rateReduceLabel, crushMixLabel;

    juce::ToggleButton filterToggle;
    std::unique_ptr<ui::ButtonAttachment> filterToggleAttachment;
    // The ComboBox is constructed with an empty component name.
    juce::ComboBox filterTypeBox{juce::String()};
    std::unique_ptr<ui::ComboBoxAttachment> filterTypeAttachment;
    // The caption for the filter type box, created separately from the knob captions.
    juce::Label filterTypeLabel;
    juce::Slider cutoffKnob, resonanceKnob;
    std::unique_ptr<ui::SliderAttachment> cutoffAttachment, resonanceAttachment;
    juce::Label cutoffLabel, resonanceLabel;

    juce::ToggleButton chorusToggle;
    std::unique_ptr<ui::ButtonAttachment> chorusToggleAttachment;
    juce::Slider chorusRateKnob, chorusDepthKnob, chorusMixKnob;
    std::unique_ptr<ui::SliderAttachment> chorusRateAttachment, chorusDepthAttachment, chorusMixAttachment;
    juce::Label chorusRateLabel, chorusDepthLabel, chorusMixLabel;

    juce::ToggleButton delayToggle;
    std::unique_ptr<ui::ButtonAttachment> delayToggleAttachment;
    juce::Slider delayTimeKnob, feedbackKnob, delayMixKnob;
    std::unique_ptr<ui::SliderAttachment> delayTimeAttachment, feedbackAttachment, delayMixAttachment;
    juce::Label delayTimeLabel, feedbackLabel, delayMixLabel;
    // Delay's tempo-sync switch and its note-division box. Both are laid out in one row under the
    // delay knobs.
    juce::ToggleButton delaySyncToggle;
    std::unique_ptr<ui::ButtonAttachment> delaySyncAttachment;
    juce::ComboBox delaySyncDivBox{juce::String()};
    std::unique_ptr<ui::ComboBoxAttachment> delaySyncDivAttachment;

    juce::ToggleButton reverbToggle;
    std::unique_ptr<ui::ButtonAttachment> reverbToggleAttachment;
    juce::Slider sizeKnob, dampingKnob, widthKnob, reverbMixKnob;
    std::unique_ptr<ui::SliderAttachment> sizeAttachment, dampingAttachment, widthAttachment, reverbMixAttachment;
    juce::Label sizeLabel, dampingLabel, widthLabel, reverbMixLabel;

    // Copying is disabled because the attachments are bound to this object's own controls.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsBarComponent)
};
} // namespace vesk
