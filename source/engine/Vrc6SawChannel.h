#pragma once

#include <cstdint>

namespace vesk
{

// The VRC6 sawtooth: an 8-bit accumulator stepped 14 times per period, its top 5 bits the output.
class Vrc6SawChannel
{
public:
    void reset();
    void setSampleRate (double sr);
    void setFrequency (float hz);
    void noteOn (float hz);
    void noteOff() { noteActive = false; }
    float process();

    double sampleRate = 44100.0;
    float frequency = 440.0f;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    uint8_t rate = 42;
    uint8_t accumulator = 0;
    int step = 0;
    bool noteActive = false;
    float gate = 0.0f;
    float gateCoeff = 1.0f;
};

} // namespace vesk
