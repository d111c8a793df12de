#pragma once

#include "ui/topbar/ChoiceControl.h"

#include <array>
#include <functional>
#include <memory>

namespace vesk::ui
{
// The Split mode's channel map: one MIDI channel choice per voice, bound to the split-channel
// parameters, with buttons to restore the classic map and to make the map the global default.
class MidiRoutingPanel : public juce::Component
{
public:
    static constexpr std::array<int, 8> kClassicRouting{1, 2, 3, 10, 4, 5, 6, 7};

    MidiRoutingPanel (juce::AudioProcessorValueTreeState& parameters, std::function<void()> onSetDefault);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::AudioProcessorValueTreeState& parameters;
    std::function<void()> onSetDefault;
    std::array<std::unique_ptr<ChoiceControl>, 8> controls;
    juce::TextButton setDefaultButton;
    juce::TextButton resetClassicButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiRoutingPanel)
};
} // namespace vesk::ui
