#pragma once

#include "engine/ChannelMath.h"

#include "engine/LengthCounter.h"
#include "engine/LinearCounter.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vesk
{

// The 2A03 triangle sequence: 15 down to 0, then 0 up to 15.
inline constexpr std::array<uint8_t, 32> TRIANGLE_SEQUENCE = {
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

namespace detail
{
constexpr std::array<float, 32> makeTriangleLevels()
{
    std::array<float, 32> levels{};
    for (std::size_t k = 0; k < levels.size(); ++k)
        levels[k] = static_cast<float> (TRIANGLE_SEQUENCE[k]) / 7.5f - 1.0f;
    return levels;
}
} // namespace detail

// TRIANGLE_SEQUENCE mapped onto -1..+1.
inline constexpr std::array<float, 32> triangleLevels = detail::makeTriangleLevels();

// The 2A03 triangle voice: a 32-step stepped wave without volume control, gated by its two counters.
class TriangleChannel
{
public:
    void reset();
    void setSampleRate (double sr);
    void setFrequency (float hz);
    void setEnabled (bool on);
    void noteOn();
    void noteOff() { noteActive = false; }
    void clockQuarterFrame() { linear.clock(); }
    void clockHalfFrame() { length.clock(); }
    float process();
    // n samples, each mapped through level and written stride apart; the same output as n calls of process().
    template <typename Level> void renderBlock (float* out, int stride, int n, Level& level);

    double sampleRate = 44100.0;
    float frequency = 440.0f;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    bool noteActive = false;
    float gate = 0.0f;
    float gateCoeff = 1.0f;
    LengthCounter length;
    LinearCounter linear;
};

inline float TriangleChannel::process()
{
    if (!(phaseIncrement > 0.0))
        return 0.0f;

    const bool active = noteActive && length.counter != 0 && linear.counter != 0;
    if (!active && gate <= 0.0001f)
    {
        gate = 0.0f;
        return 0.0f;
    }

    phase += phaseIncrement;
    if (phase >= 1.0)
        phase -= std::floor (phase);

    gate += ((active ? 1.0f : 0.0f) - gate) * gateCoeff;

    const auto k = static_cast<unsigned> (phase * 32.0) & 31u;
    return gate * triangleLevels[k];
}

template <typename Level> void TriangleChannel::renderBlock (float* out, int stride, int n, Level& level)
{
    const bool active = noteActive && length.counter != 0 && linear.counter != 0;
    int i = channelmath::renderUntilSettled (*this, active, out, stride, n, level);
    if (i >= n)
        return;

    // With the gate settled only the phase moves: the gate update is left out. Over longer runs each of the 32
    // steps has its level looked up in a table, in shorter ones mapped as it comes.
    const float g = gate;
    float levels[32];
    const bool table = n - i >= 32;
    if (table)
        for (size_t k = 0; k < 32; ++k)
            levels[k] = level (g * triangleLevels[k]);
    double p = phase;
    for (; i < n; ++i)
    {
        p += phaseIncrement;
        if (p >= 1.0)
            p -= std::floor (p);
        const auto k = static_cast<unsigned> (p * 32.0) & 31u;
        out[i * stride] = table ? levels[k] : level (g * triangleLevels[k]);
    }
    phase = p;
}

} // namespace vesk
