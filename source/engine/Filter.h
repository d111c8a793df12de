#pragma once

#include "engine/TailMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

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

    static constexpr int numStateChannels = 2;

    void prepare (double sampleRate, int maxBlockSize);
    void reset();
    void setType (int type);
    void process (juce::AudioBuffer<float>& buffer);

    // True while the last block the filter ran reached the silence floor: its memories
    // follow its output.
    bool holdsSignal() const noexcept;
    void clearSignal() noexcept;

    bool enabled = false;
    float cutoff = 1000.0f;
    float resonance = 0.707f;
    bool coefficientsDirty = true;
    double sampleRate = 44100.0;
    juce::dsp::StateVariableTPTFilter<float> svf;
    float outputPeak = 0.0f;
};
} // namespace vesk
