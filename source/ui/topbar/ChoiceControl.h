#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk::ui
{
// A combo box bound to a choice parameter, with its caption drawn above it.
class ChoiceControl : public juce::Component
{
public:
    explicit ChoiceControl (juce::String caption);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ComboBox box;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
    juce::String label;
};
} // namespace vesk::ui
