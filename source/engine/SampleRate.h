#pragma once

#include <cmath>

namespace vesk
{
// A rate that is not finite and positive would divide by zero or produce NaN coefficients
// in the effects; their prepare calls keep the last valid rate instead.
inline bool isUsableSampleRate (double rate) noexcept
{
    return std::isfinite (rate) && rate > 0.0;
}

inline double validSampleRate (double requested, double lastValid) noexcept
{
    return isUsableSampleRate (requested) ? requested : lastValid;
}
} // namespace vesk
