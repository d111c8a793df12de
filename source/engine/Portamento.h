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
        if (!(std::abs (target - current) >= 0.001f))
            return false;
        const float previous = current;
        current += (target - current) * coeff;
        // In single precision a small step can round away to nothing and the glide would stall short of
        // its target for good (far short at high sample rates with long glides); arrive instead.
        if (std::abs (target - current) < 0.01f || current == previous)
            current = target;
        return true;
    }
};

} // namespace vesk
