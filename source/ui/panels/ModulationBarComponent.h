#pragma once

#include "ui/panels/SectionBarComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vesk
{
// The bottom bar of the modulation sources: LFO, PORTA, ARP and DPCM sections, each with a lamp
// in its header. Its "Load" button picks a DPCM or WAV file and hands it to the owner.
class ModulationBarComponent : public SectionBarComponent
{
public:
    explicit ModulationBarComponent (juce::AudioProcessorValueTreeState& parameters);

    // Called with the file picked through "Load"; the owner loads it into a sample slot.
    std::function<void (const juce::File&)> onLoadDpcmFile;

    static constexpr int numSections = 4;

private:
    ui::BarSections::Toggles sectionToggles() override;
    void layoutSection (juce::Rectangle<int> area, int index) override;
    void chooseDpcmFile();

    juce::ToggleButton lfoToggle;
    std::unique_ptr<ui::ButtonAttachment> lfoToggleAttachment;
    juce::Slider lfoRateKnob, vibratoKnob, tremoloKnob;
    std::unique_ptr<ui::SliderAttachment> lfoRateAttachment, vibratoAttachment, tremoloAttachment;
    juce::Label lfoRateLabel, vibratoLabel, tremoloLabel;

    juce::ToggleButton portaToggle;
    std::unique_ptr<ui::ButtonAttachment> portaToggleAttachment;
    juce::Slider portaTimeKnob;
    std::unique_ptr<ui::SliderAttachment> portaTimeAttachment;
    juce::Label portaTimeLabel;

    juce::ToggleButton arpToggle;
    std::unique_ptr<ui::ButtonAttachment> arpToggleAttachment;
    juce::ComboBox arpPatternBox{juce::String()};
    std::unique_ptr<ui::ComboBoxAttachment> arpPatternAttachment;
    juce::Label arpPatternLabel;
    juce::Slider arpRateKnob, arpOctavesKnob, arpGateKnob;
    std::unique_ptr<ui::SliderAttachment> arpRateAttachment, arpOctavesAttachment, arpGateAttachment;
    juce::Label arpRateLabel, arpOctavesLabel, arpGateLabel;
    juce::ToggleButton arpSyncToggle;
    std::unique_ptr<ui::ButtonAttachment> arpSyncAttachment;
    juce::ComboBox arpSyncDivBox{juce::String()};
    std::unique_ptr<ui::ComboBoxAttachment> arpSyncDivAttachment;

    juce::ToggleButton dpcmToggle;
    std::unique_ptr<ui::ButtonAttachment> dpcmToggleAttachment;
    juce::ComboBox dpcmSampleBox{juce::String()};
    std::unique_ptr<ui::ComboBoxAttachment> dpcmSampleAttachment;
    juce::Label dpcmSampleLabel;
    juce::TextButton dpcmLoadButton;
    std::shared_ptr<juce::FileChooser> dpcmChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationBarComponent)
};
} // namespace vesk
