#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class BrennikProcessor;

namespace vesk
{
// The sequencer bar, shown under the SEQ tab.
class SeqPanelComponent : public juce::Component
{
public:
    SeqPanelComponent (juce::AudioProcessorValueTreeState& parameters, BrennikProcessor& processor);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqPanelComponent)
};
} // namespace vesk
