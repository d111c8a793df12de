#pragma once

#include <array>
#include <cstddef>

namespace vesk
{

namespace detail
{
// Entries 0-30: the 2A03 pulse curve 95.52 / (8128 / n + 100); entries 31-233: the triangle, noise and DPCM
// curve 163.67 / (24329 / n + 100); each 0 at n = 0.
constexpr std::array<float, 234> makeMixerTables()
{
    std::array<float, 234> t{};
    for (int n = 1; n <= 30; ++n)
        t[static_cast<std::size_t> (n)] = static_cast<float> (95.52 / (8128.0 / n + 100.0));
    for (int n = 1; n <= 202; ++n)
        t[static_cast<std::size_t> (31 + n)] = static_cast<float> (163.67 / (24329.0 / n + 100.0));
    return t;
}
} // namespace detail

// The chip's output curves: pulse entries at [0, 30], tnd entries at [31, 233].
inline const std::array<float, 234>& getMixerTables()
{
    static constexpr std::array<float, 234> tables = detail::makeMixerTables();
    return tables;
}

// Gives each 2A03 voice the loudness curve of the chip's non-linear output stage, voice by voice.
class ApuMixer
{
public:
    static constexpr int tndOffset = 31;

    void mixIndividual (float pulse1, float pulse2, float triangle, float noise, float dpcm, float* out) const;

    float pulse1Gain = 1.0f;
    float pulse2Gain = 1.0f;
    float triangleGain = 1.0f;
    float noiseGain = 1.0f;
    float dpcmGain = 1.0f;
};

} // namespace vesk
