#pragma once

#include "engine/TailMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vesk
{
// Reduces the amplitude resolution and the sample rate of the output block, in place.
class BitCrush
{
public:
    static constexpr int maxHeldChannels = 8;

    void prepare (double sampleRate, int maxBlockSize);
    void reset();
    void process (juce::AudioBuffer<float>& buffer);

    // True while a held value lies at or above the silence floor.
    bool holdsSignal() const noexcept;
    void clearSignal() noexcept;

    bool enabled = false;
    float bitDepth = 16.0f;
    float rateReduce = 1.0f;
    float mix = 1.0f;
    float heldValues[maxHeldChannels] = {};
    float holdCounter = 0.0f;
    float levels = 65536.0f;
};
} // namespace vesk
