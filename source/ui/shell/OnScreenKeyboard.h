#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace vesk::ui
{
// The editor's on-screen keyboard: the framework's keyboard with black keys filled whole in their
// own colour (the framework lightens most of each black key).
class OnScreenKeyboard : public juce::MidiKeyboardComponent
{
public:
    using juce::MidiKeyboardComponent::MidiKeyboardComponent;

    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
};
} // namespace vesk::ui
