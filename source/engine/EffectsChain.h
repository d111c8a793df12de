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

private:
    bool anyEnabled() const noexcept;
    bool enabledEffectsHoldSignal() const noexcept;
    void clearQuietTails() noexcept;

public:
    BitCrush bitCrush;
    Filter filter;
    Chorus chorus;
    Delay delay;
    Reverb reverb;
    bool inputIsStereo = false;
    // Written by the owner before each process: false once no voice sounds. Then, as soon as
    // the input and every enabled effect's tail lie below the silence floor, the chain clears
    // what it holds and puts out exact zeros until the next sound.
    bool voicesSounding = true;
    bool silent = false;
    float cutoffScale = 1.0f;
    std::atomic<float>* paramValues[numParams] = {};
    bool paramsReady = false;
};
} // namespace vesk
