#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{
// Rolls a random patch for the current engine, or nudges the current one. Stateless; each
// parameter change is wrapped in its own change gesture. Message thread only.
class PatchRandomizer
{
public:
    static void randomize (juce::AudioProcessorValueTreeState& apvts, juce::Random& random);
    static void mutate (juce::AudioProcessorValueTreeState& apvts, juce::Random& random, float amount);
};
} // namespace vesk
