#pragma once

#include "ui/panels/BarSections.h"
#include "ui/panels/StepSequencerComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class BrennikProcessor;

namespace vesk
{
enum class ExportStatus;

// The sequencer bar, shown under the SEQ tab: a header with the on/off lamp, the step rate, tempo
// sync and the "MIDI" button, over the step grid. The MIDI button saves the selected channel's
// pattern as a MIDI file on a click and drags it out to the host on a drag.
class SeqPanelComponent : public juce::Component
{
public:
    SeqPanelComponent (juce::AudioProcessorValueTreeState& parameters, BrennikProcessor& processor);
    ~SeqPanelComponent() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Writes the selected channel's pattern as a MIDI file in the export folder and returns it,
    // or an empty File; `status`, when given, tells an empty pattern from a failed write.
    juce::File renderPatternFile (ExportStatus* status = nullptr);

    // The on/off toggle draws nothing: the bar paints the lamp under it.
    class InvisibleToggleLAF : public ui::InvisibleToggleLookAndFeel
    {
    };

    // Saves on a click; a drag of more than 8 pixels hands the file to the drop target instead.
    class MidiDragButton : public juce::TextButton
    {
    public:
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        std::function<juce::File()> renderFile;
        bool dragStarted = false;
    };

private:
    // "Brennik Pattern " and the selected channel's name.
    juce::String patternName() const;
    void savePatternByClick();

    InvisibleToggleLAF invisibleLAF;

public:
    juce::ToggleButton enableToggle;

private:
    std::unique_ptr<ui::ButtonAttachment> enableAttachment;

public:
    juce::Slider rateSlider;

private:
    std::unique_ptr<ui::SliderAttachment> rateAttachment;

public:
    juce::Label rateLabel;
    juce::ToggleButton syncToggle;

private:
    std::unique_ptr<ui::ButtonAttachment> syncAttachment;

public:
    juce::ComboBox syncDivBox;

private:
    std::unique_ptr<ui::ComboBoxAttachment> syncDivAttachment;

public:
    MidiDragButton midiButton;

private:
    BrennikProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;

public:
    StepSequencerComponent stepGrid;

private:
    bool shownOn = false; // the switch state the header last painted
    std::shared_ptr<juce::FileChooser> saveChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqPanelComponent)
};
} // namespace vesk
