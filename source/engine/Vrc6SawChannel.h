#pragma once

#include "engine/ChannelMath.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vesk
{

// The accumulator's top 5 bits mapped onto -1..+1.
inline constexpr std::array<float, 32> sawLevels = channelmath::makeCounterLevels<32> (15.5f);

// The VRC6 sawtooth: an 8-bit accumulator stepped 14 times per period, its top 5 bits the output.
class Vrc6SawChannel
{
public:
    void reset();
    void setSampleRate (double sr);
    void setFrequency (float hz);
    void noteOn (float hz);
    void noteOff() { noteActive = false; }
    float process();
    // n samples, each mapped through level and written stride apart; the same output as n calls of process().
    template <typename Level> void renderBlock (float* out, int stride, int n, Level& level);

    double sampleRate = 44100.0;
    float frequency = 440.0f;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    uint8_t rate = 42;
    uint8_t accumulator = 0;
    int step = 0;
    bool noteActive = false;
    float gate = 0.0f;
    float gateCoeff = 1.0f;

private:
    // The accumulator steps due at phase p, leaving p below 1.
    void takeSteps (double& p, int& st, uint8_t& acc) const
    {
        while (p >= 1.0)
        {
            p -= 1.0;
            if (++st > 13)
            {
                st = 0;
                acc = 0;
            }
            else if ((st & 1) != 0 && st != 13)
            {
                acc = static_cast<uint8_t> (acc + rate);
            }
        }
    }
};

inline float Vrc6SawChannel::process()
{
    if (!(phaseIncrement > 0.0))
        return 0.0f;

    if (!noteActive && gate <= 0.0001f)
    {
        gate = 0.0f;
        return 0.0f;
    }

    phase += phaseIncrement * 14.0;
    takeSteps (phase, step, accumulator);

    gate += ((noteActive ? 1.0f : 0.0f) - gate) * gateCoeff;
    return gate * sawLevels[accumulator >> 3];
}

template <typename Level> void Vrc6SawChannel::renderBlock (float* out, int stride, int n, Level& level)
{
    int i = channelmath::renderUntilSettled (*this, noteActive, out, stride, n, level);
    if (i < n)
    {
        // With the gate settled the level changes only at accumulator steps.
        const float g = gate;
        const double increment = phaseIncrement * 14.0;
        double p = phase;
        int st = step;
        uint8_t acc = accumulator;
        float v = level (g * sawLevels[acc >> 3]);
        for (; i < n; ++i)
        {
            p += increment;
            if (p >= 1.0)
            {
                takeSteps (p, st, acc);
                v = level (g * sawLevels[acc >> 3]);
            }
            out[i * stride] = v;
        }
        phase = p;
        step = st;
        accumulator = acc;
    }
}

} // namespace vesk
