#pragma once

#include "engine/BitCrush.h"
#include "engine/Chorus.h"
#include "engine/Delay.h"
#include "engine/Filter.h"
#include "engine/Reverb.h"

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{
// The effects section both engines feed: bit crusher, filter, chorus, delay and reverb,
// run in place over each output block.
class EffectsChain
{
public:
    static constexpr int numParams = 21;

    EffectsChain() = default;

    void prepare (double sampleRate, int maxBlockSize);
    void reset();
    void updateFromParams (juce::AudioProcessorValueTreeState& apvts);
    void process (juce::AudioBuffer<float>& buffer);

    BitCrush bitCrush;
    Filter filter;
    Chorus chorus;
    Delay delay;
    Reverb reverb;
    bool inputIsStereo = false;
    float cutoffScale = 1.0f;
    std::atomic<float>* paramValues[numParams] = {};
    bool paramsReady = false;
};
} // namespace vesk
