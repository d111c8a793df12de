#pragma once

#include <cmath>

namespace vesk
{

// One exponential glide in Hz: each step covers `coeff` of the remaining distance.
class Portamento
{
public:
    bool enabled = false;
    float time = 0.1f;
    double sampleRate = 44100.0;
    float coeff = 1.0f;
    float current = 0.0f; // 0: no previous pitch
    float target = 0.0f;

    void updateCoeff() noexcept;

    // Returns false and changes nothing once the glide has arrived.
    bool step() noexcept
    {
        if (std::abs (target - current) < 0.001f)
            return false;
        current += (target - current) * coeff;
        if (std::abs (target - current) < 0.01f)
            current = target;
        return true;
    }
};

} // namespace vesk
