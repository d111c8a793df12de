#pragma once

#include "engine/ChannelMath.h"

#include "engine/EnvelopeGenerator.h"
#include "engine/LengthCounter.h"
#include "engine/SweepUnit.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vesk
{

inline constexpr std::array<float, 4> DUTY_RATIOS = {0.125f, 0.25f, 0.5f, 0.75f};

// One 2A03 square voice: a band-limited phase accumulator at the output rate, shaped by the chip's frame units.
class PulseChannel
{
public:
    explicit PulseChannel (int channel);

    void reset();
    void setSampleRate (double sr);
    void setFrequency (float hz);
    void setDuty (int index);
    void setEnabled (bool on);
    void noteOn();
    void noteOff() { noteActive = false; }
    void clockQuarterFrame() { envelope.clock(); }
    void clockHalfFrame();
    float process();
    // n samples, each mapped through level and written stride apart; the same output as n calls of process().
    template <typename Level> void renderBlock (float* out, int stride, int n, Level& level);

    double sampleRate = 44100.0;
    float frequency = 440.0f;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    float duty = 0.25f;
    float pendingDuty = -1.0f;
    float gate = 0.0f;
    float gateCoeff = 1.0f;
    bool noteActive = false;
    EnvelopeGenerator envelope;
    LengthCounter length;
    SweepUnit sweep;
    uint16_t timerPeriod = 0;

private:
    // Samples ahead known to lie on the flat part of the wave, and their level.
    int flatSamples = 0;
    float flatLevel = 0.0f;
};

inline float PulseChannel::process()
{
    if (!(phaseIncrement > 0.0))
        return 0.0f;

    const bool active = noteActive && length.counter != 0 && !sweep.isMuting (timerPeriod);
    if (!active && gate <= 0.0001f)
    {
        gate = 0.0f;
        return 0.0f;
    }

    const float s = channelmath::squareSample (phase, phaseIncrement, duty, flatSamples, flatLevel);

    channelmath::advanceSquarePhase (phase, phaseIncrement, duty, pendingDuty);

    gate += ((active ? 1.0f : 0.0f) - gate) * gateCoeff;
    return s * channelmath::volumeScale[envelope.output() & 15u] * gate;
}

template <typename Level> void PulseChannel::renderBlock (float* out, int stride, int n, Level& level)
{
    // Whether the voice sounds only changes with the frame units and the owner's settings, never inside a block.
    const bool active = noteActive && length.counter != 0 && !sweep.isMuting (timerPeriod);
    const int i = channelmath::renderUntilSettled (*this, active, out, stride, n, level);
    if (i < n)
    {
        flatSamples = 0;
        channelmath::renderSettledSquare (phase, phaseIncrement, duty, pendingDuty,
                                          channelmath::volumeScale[envelope.output() & 15u], gate, out + i * stride,
                                          stride, n - i, level);
    }
}

} // namespace vesk
