#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vesk
{
// The Classic engine's voice strips: five 2A03 strips and three VRC6 strips, hidden at start.
class ChannelStripArea : public juce::Component
{
public:
    explicit ChannelStripArea (juce::AudioProcessorValueTreeState& parameters);

    // Hands one of the processor's eight activity flags to each strip.
    void setActivityFlags (std::atomic<bool>* activityFlags);

    // Shows or hides the VRC6 strips and lays the strips out again when the state changes.
    void setVrc6Visible (bool visible);

    void paint (juce::Graphics&) override;
    void resized() override;

    bool vrc6Visible = false; // set only by setVrc6Visible
    int focusedChannel = -1;  // the editor's keyboard focus among the channels, -1 for none

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStripArea)
};
} // namespace vesk
