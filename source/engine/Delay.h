#pragma once

#include "engine/TailMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace vesk
{
// Ping-pong echo: each line's damped, saturated feedback enters the other line.
class Delay
{
public:
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    static constexpr int initialMaxDelaySamples = 96000;
    // Longest line, in seconds of the prepared rate.
    static constexpr double maxDelaySeconds = 2.05;
    static constexpr float dampingCutoffHz = 8000.0f;

    void prepare (double sampleRate, int maxBlockSize);
    void reset();
    void process (juce::AudioBuffer<float>& buffer);

    // True while the lines may hold a value at or above the silence floor.
    bool holdsSignal() const noexcept { return meter.holdsSignal (lineLength); }
    void clearSignal() noexcept { reset(); }

    bool enabled = false;
    float timeMs = 375.0f;
    float feedback = 0.4f;
    float mix = 0.3f;
    double sampleRate = 44100.0;
    Line lineL{initialMaxDelaySamples};
    Line lineR{initialMaxDelaySamples};
    juce::dsp::IIR::Filter<float> dampL;
    juce::dsp::IIR::Filter<float> dampR;
    // Samples a line keeps, counted generously.
    int lineLength = initialMaxDelaySamples + 2;
    TailMeter meter;
};
} // namespace vesk
