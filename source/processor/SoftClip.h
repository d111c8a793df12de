#pragma once

namespace vesk
{
// The output stage's soft clip: each sample becomes tanh(sample), and a sample that is not finite
// becomes 0. The hyperbolic tangent is a rational approximation within 4e-7 of the exact value
// (a few units in the last place) whose loop the compiler vectorises.
struct SoftClip
{
    static void process (float* samples, int numSamples) noexcept;
    static float tanh (float x) noexcept;
};
} // namespace vesk
