#pragma once

#include "engine/ReverbNetwork.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vesk
{
// The last stage of the effects chain: the framework's reverb network with its settings.
class Reverb
{
public:
    void prepare (double sampleRate, int maxBlockSize);
    void reset();
    void process (juce::AudioBuffer<float>& buffer);

    bool holdsSignal() const noexcept { return network.holdsSignal(); }
    // Clears the tail; the settings and their smoothing stay.
    void clearSignal() noexcept { network.reset(); }

    bool enabled = false;
    float size = 0.4f;
    float damping = 0.5f;
    float width = 0.8f;
    float mix = 0.2f;
    ReverbNetwork network;
};
} // namespace vesk
