#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vesk
{
// The last stage of the effects chain: the framework's reverb with its settings.
class Reverb
{
public:
    void prepare (double sampleRate, int maxBlockSize);
    void reset();
    void process (juce::AudioBuffer<float>& buffer);

    bool enabled = false;
    float size = 0.4f;
    float damping = 0.5f;
    float width = 0.8f;
    float mix = 0.2f;
    juce::Reverb juceReverb;
};
} // namespace vesk
