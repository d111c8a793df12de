#pragma once

namespace vesk
{
// The processor's LFO (vibrato and tremolo) and the fixed 5.5 Hz mod-wheel vibrato.
struct LfoState
{
    bool enabled = false;
    float rate = 5.0f;
    float vibratoDepth = 0.0f;
    float tremoloDepth = 0.0f;
    float modWheel = 0.0f;
    double sampleRate = 44100.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    double modWheelPhase = 0.0;
    double modWheelIncrement = 0.0;
    float value = 0.0f;
    float modWheelValue = 0.0f;
};
} // namespace vesk
