#pragma once

namespace vesk
{

// One exponential glide in Hz: each step covers the fraction `coeff` of the remaining distance.
class Portamento
{
public:
    void updateCoeff();
    bool step();

    bool enabled = false;
    float time = 0.1f;
    double sampleRate = 44100.0;
    float coeff = 1.0f;
    float current = 0.0f;
    float target = 0.0f;
};

} // namespace vesk
