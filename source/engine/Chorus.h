#pragma once

#include "engine/TailMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vesk
{
// Two-voice chorus: each of the first two channels is mixed with a copy of itself read
// from a short ring at a sine-swept delay, the right sweep a quarter period ahead.
class Chorus
{
public:
    static constexpr int ringSize = 4096;

    void prepare (double sampleRate, int maxBlockSize);
    void reset();
    void process (juce::AudioBuffer<float>& buffer);

    // True while the rings may hold a value at or above the silence floor.
    bool holdsSignal() const noexcept { return meter.holdsSignal (ringSize); }
    // Clears the rings; the sweep runs on.
    void clearSignal() noexcept;

    bool enabled = false;
    float rate = 0.5f;
    float depth = 0.25f;
    float mix = 0.3f;
    double sampleRate = 44100.0;
    double phase = 0.0;
    float ringL[ringSize] = {};
    float ringR[ringSize] = {};
    int writeIndex = 0;
    TailMeter meter;
};
} // namespace vesk
