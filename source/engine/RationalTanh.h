#pragma once

#include <algorithm>
#include <cmath>

namespace vesk
{
// tanh as a ratio of an odd and an even polynomial, within 4e-7 of the exact value.
inline float rationalTanh (float x) noexcept
{
    // Beyond this magnitude tanh rounds to +-1 in single precision.
    constexpr float clampLimit = 7.90531110763549805f;
    // Below this magnitude tanh(x) rounds to x.
    constexpr float linearLimit = 0.0004f;

    const float c = std::min (std::max (x, -clampLimit), clampLimit);
    const float x2 = c * c;

    float p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = p * c;

    float q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    const float ratio = p / q; // computed unconditionally, so the choice below is a plain select
    return std::abs (c) < linearLimit ? c : ratio;
}
} // namespace vesk
