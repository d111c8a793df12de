/*
 * Declares the Modern engine panel, a non-copyable component built from the plugin's parameter
 * tree.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vesk
{
// The Modern engine panel.
class ModernPanelComponent : public juce::Component
{
public:
    explicit ModernPanelComponent (juce::AudioProcessorValueTreeState& parameters);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernPanelComponent)
};
} // namespace vesk
