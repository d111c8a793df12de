#pragma once

#include "engine/ChannelMath.h"

#include <algorithm>
#include <cstdint>

namespace vesk
{

// A VRC6 pulse voice: eight duty steps and a fixed 4-bit volume, no frame-clocked units.
class Vrc6PulseChannel
{
public:
    void reset();
    void setSampleRate (double sr);
    void setFrequency (float hz);
    void setDuty (int index);
    void noteOn (float hz);
    void noteOff() { noteActive = false; }
    float process();
    // n samples, each mapped through level and written stride apart; the same output as n calls of process().
    template <typename Level> void renderBlock (float* out, int stride, int n, Level& level);

    double sampleRate = 44100.0;
    float frequency = 440.0f;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    float duty = 0.3125f;
    float pendingDuty = -1.0f;
    uint8_t volume = 15;
    bool noteActive = false;
    float gate = 0.0f;
    float gateCoeff = 1.0f;

private:
    // Samples ahead known to lie on the flat part of the wave, and their level.
    int flatSamples = 0;
    float flatLevel = 0.0f;
};

inline float Vrc6PulseChannel::process()
{
    if (!(phaseIncrement > 0.0))
        return 0.0f;

    if (!noteActive && gate <= 0.0001f)
    {
        gate = 0.0f;
        return 0.0f;
    }

    const float s = channelmath::squareSample (phase, phaseIncrement, duty, flatSamples, flatLevel);

    channelmath::advanceSquarePhase (phase, phaseIncrement, duty, pendingDuty);

    gate += ((noteActive ? 1.0f : 0.0f) - gate) * gateCoeff;
    return s * channelmath::volumeScale[volume & 15u] * gate;
}

template <typename Level> void Vrc6PulseChannel::renderBlock (float* out, int stride, int n, Level& level)
{
    const int i = channelmath::renderUntilSettled (*this, noteActive, out, stride, n, level);
    if (i < n)
    {
        flatSamples = 0;
        channelmath::renderSettledSquare (phase, phaseIncrement, duty, pendingDuty,
                                          channelmath::volumeScale[volume & 15u], gate, out + i * stride, stride, n - i,
                                          level);
    }
}

} // namespace vesk
