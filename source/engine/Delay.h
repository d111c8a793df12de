#pragma once

#include "engine/TailMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace vesk
{
// Ping-pong echo: each line's damped, saturated feedback enters the other line. The lines
// work as the framework's linearly interpolated delay line does, both on one position.
class Delay
{
public:
    static constexpr int initialMaxDelaySamples = 96000;
    // Longest line, in seconds of the prepared rate.
    static constexpr double maxDelaySeconds = 2.05;
    static constexpr float dampingCutoffHz = 8000.0f;

    void prepare (double sampleRate, int maxBlockSize);
    void reset();
    void process (juce::AudioBuffer<float>& buffer);

    int getMaximumDelayInSamples() const noexcept { return lineLength - 1; }

    // True while the lines may hold a value at or above the silence floor.
    bool holdsSignal() const noexcept { return meter.holdsSignal (lineLength); }
    void clearSignal() noexcept { reset(); }

    bool enabled = false;
    float timeMs = 375.0f;
    float feedback = 0.4f;
    float mix = 0.3f;
    double sampleRate = 44100.0;
    // Both lines, a left and a right sample per slot, written backwards from `position` as
    // the framework's line is.
    int lineLength = initialMaxDelaySamples + 1;
    std::vector<float> lines = std::vector<float> (2 * (size_t)lineLength);
    int position = 0;
    // False while every slot of the lines is known to be zero: a reset then has nothing to clear,
    // so a program change does not sweep two seconds of silence.
    bool linesWritten = false;
    // The low-pass on each line's output: the framework's biquad coefficients (b0, b1, b2,
    // a1, a2) and, per line, its two memories, worked as the framework's filter works them.
    float dampCoefficients[5] = {};
    float dampL[2] = {};
    float dampR[2] = {};
    TailMeter meter;
};
} // namespace vesk
