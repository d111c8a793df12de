#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Measurements of rendered tones, shared by the in-process and the deliverable tests.
namespace tone
{
inline float peakOf (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        peak = std::max (peak, std::abs (v[i]));
    return peak;
}

// Frequency from the rising zero crossings of a steady tone (interpolated between samples).
inline double frequencyByZeroCrossings (const std::vector<float>& v, double sampleRate, size_t from = 0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t> (from, 1); i < v.size(); ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
        {
            const double t = (double)(i - 1) + (double)(-v[i - 1]) / (double)(v[i] - v[i - 1]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    return crossings > 0 ? sampleRate * crossings / (last - first) : 0.0;
}

inline double centsBetween (double f, double reference)
{
    return 1200.0 * std::log2 (f / reference);
}
} // namespace tone
