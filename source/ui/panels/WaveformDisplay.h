#pragma once

#include "processor/WaveformBuffer.h"
#include "ui/panels/GlowTrace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vesk
{
// The oscilloscope strip: the processor's output ring drawn 30 times a second as a glowing
// trace, after a start-up animation in which a scrolling square wave spells the product name.
class WaveformDisplay : public juce::Component, private juce::Timer
{
public:
    static constexpr int introLength = 105;   // timer ticks of the start-up animation
    static constexpr int introFadeTicks = 30; // the last ticks cross-fade into the live trace

    explicit WaveformDisplay (WaveformBuffer& buffer);
    ~WaveformDisplay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void computeIdleMask();
    static void paintBackground (juce::Graphics&, float width, float height, bool withGrid);

    WaveformBuffer& buffer;
    std::vector<float> displaySamples;
    std::vector<float> idleMask;
    bool idleMaskValid = false;
    int introTicks = introLength;
    float introScroll = 0.0f;
    float introPhase = 0.0f;
    juce::Image background;       // background, frame and grid at the current size
    std::vector<float> traceRows; // the trace's height in each column, in device pixels
    ui::GlowTrace trace;

    friend struct WaveformDisplayTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};
} // namespace vesk
