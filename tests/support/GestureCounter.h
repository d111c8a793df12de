#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace testsupport
{
// Counts the change gestures and value changes of one parameter, as a host sees them.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        ++changes;
        if (begins == ends)
            ++changesOutsideGesture;
    }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0, changesOutsideGesture = 0;
};
} // namespace testsupport
