#pragma once

#include <cstdint>

namespace vesk
{

// A VRC6 pulse voice: eight duty steps and a fixed 4-bit volume, no frame-clocked units.
class Vrc6PulseChannel
{
public:
    void reset();
    void setSampleRate (double sr);
    void setFrequency (float hz);
    void setDuty (int index);
    void noteOn (float hz);
    void noteOff() { noteActive = false; }
    float process();

    double sampleRate = 44100.0;
    float frequency = 440.0f;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    float duty = 0.3125f;
    float pendingDuty = -1.0f;
    uint8_t volume = 15;
    bool noteActive = false;
    float gate = 0.0f;
    float gateCoeff = 1.0f;
};

} // namespace vesk
