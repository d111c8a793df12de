#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
struct WaveformBuffer;

// The oscilloscope of the processor's last output samples.
class WaveformDisplay : public juce::Component
{
public:
    explicit WaveformDisplay (WaveformBuffer& buffer);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};
} // namespace vesk
