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
    while (phase >= 1.0)
    {
        phase -= 1.0;
        if (++step > 13)
        {
            step = 0;
            accumulator = 0;
        }
        else if ((step & 1) != 0 && step != 13)
        {
            accumulator = static_cast<uint8_t> (accumulator + rate);
        }
    }

    gate += ((noteActive ? 1.0f : 0.0f) - gate) * gateCoeff;
    return gate * sawLevels[accumulator >> 3];
}

} // namespace vesk
