#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vesk
{
// The effects bar, shown under the FX tab.
class EffectsBarComponent : public juce::Component
{
public:
    explicit EffectsBarComponent (juce::AudioProcessorValueTreeState& parameters);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsBarComponent)
};
} // namespace vesk
