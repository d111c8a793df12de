#pragma once

#include "ui/panels/ChannelStripComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace vesk
{
// The Classic engine's voice strips side by side: five 2A03 strips, and the three VRC6 strips
// (hidden at start) while the expansion is on, with a separator between the two chips.
class ChannelStripArea : public juce::Component
{
public:
    static constexpr int numStrips = 8;

    explicit ChannelStripArea (juce::AudioProcessorValueTreeState& parameters);
    ~ChannelStripArea() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Hands one of the processor's eight consecutive activity flags to each strip.
    void setActivityFlags (std::atomic<bool>* activityFlags);

    // Shows or hides the VRC6 strips and lays the strips out again when the state changes.
    void setVrc6Visible (bool visible);

    ChannelStripComponent& getStrip (ChannelType type) { return strips[static_cast<size_t> (type)]; }

    // Where the shown strips cover everything with opaque colour, in the area's coordinates.
    juce::RectangleList<int> opaqueArea() const;

private:
    std::array<ChannelStripComponent, numStrips> strips;

public:
    bool vrc6Visible = false; // set only by setVrc6Visible
    int focusedChannel = -1;  // the editor's keyboard focus among the channels, -1 for none

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStripArea)
};
} // namespace vesk
