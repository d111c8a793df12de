#pragma once

#include "engine/TailMeter.h"
#include "engine/TptFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vesk
{
// Resonant state-variable filter of the effects chain. Its state covers two channels.
class Filter
{
public:
    // Order of the fltType choices.
    enum Type
    {
        lowPass = 0,
        bandPass = 1,
        highPass = 2
    };

    static constexpr int numStateChannels = TptFilter::numChannels;
    // A resonant filter rings down slowly, so it counts as holding a signal down to a quarter
    // of the floor: when the chain cuts its tail, the ringing just before the cut was below
    // the floor as well.
    static constexpr float ringingFloor = 0.25f * TailMeter::silenceFloor;

    void prepare (double sampleRate, int maxBlockSize);
    void reset();
    void setType (int type);
    void process (juce::AudioBuffer<float>& buffer);

    // True while the state it holds could still ring at or above the ringing floor, whatever
    // the size of the blocks it ran.
    bool holdsSignal() const noexcept;
    void clearSignal() noexcept;

    bool enabled = false;
    float cutoff = 1000.0f;
    float resonance = 0.707f;
    bool coefficientsDirty = true;
    double sampleRate = 44100.0;
    TptFilter svf;
};
} // namespace vesk
