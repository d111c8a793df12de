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
    // n samples between frame clocks, setting frequency hz[i * stride] before each sample i > 0 unless it is keep;
    // the same output and state as setFrequency and process() would give sample by sample.
    template <typename Level>
    void renderWithPitch (const float* hz, float keep, float* out, int stride, int n, Level& level);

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
    static uint16_t timerPeriodFor (float hz);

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

inline uint16_t PulseChannel::timerPeriodFor (float hz)
{
    // The hardware timer always follows the NTSC CPU clock.
    const double t = 1789772.5 / (16.0 * static_cast<double> (hz)) - 1.0;
    return t < 0.0 ? 0 : (t > 2047.0 ? 2047 : static_cast<uint16_t> (t));
}

template <typename Level>
void PulseChannel::renderWithPitch (const float* hz, float keep, float* out, int stride, int n, Level& level)
{
    // Whether the voice sounds can change inside the run only through the sweep's muting, which the timer period
    // decides: muted below 8 and above a bound, so unmuted at every frequency between two unmuted ones. With every
    // new frequency above zero and the lowest and highest of them unmuted, the voice sounds (or not) throughout,
    // and the timer period need only be worked out for the last one.
    float lowest = 0.0f;
    float highest = 0.0f;
    int last = 0; // the last sample that sets a frequency
    bool allPositive = true;
    for (int i = 1; i < n; ++i)
    {
        const float f = hz[i * stride];
        if (f == keep)
            continue;
        allPositive = allPositive && f > 0.0f;
        lowest = last == 0 || f < lowest ? f : lowest;
        highest = last == 0 || f > highest ? f : highest;
        last = i;
    }
    const bool steady =
        allPositive && !sweep.isMuting (timerPeriod) &&
        (last == 0 || (!sweep.isMuting (timerPeriodFor (lowest)) && !sweep.isMuting (timerPeriodFor (highest))));
    if (!steady)
    {
        channelmath::renderWithPitch (*this, hz, keep, out, stride, n, level);
        return;
    }

    const bool active = noteActive && length.counter != 0;
    const float gateTarget = active ? 1.0f : 0.0f;
    const float volume = channelmath::volumeScale[envelope.output() & 15u];
    for (int i = 0; i < n; ++i)
    {
        if (i > 0 && hz[i * stride] != keep)
        {
            phaseIncrement = hz[i * stride] / sampleRate;
            flatSamples = 0;
        }
        float v = 0.0f;
        if (phaseIncrement > 0.0)
        {
            if (!active && gate <= 0.0001f)
            {
                gate = 0.0f;
            }
            else
            {
                // The flat samples ahead only count where the next sample keeps the step.
                const bool countPlain = i + 1 == n || hz[(i + 1) * stride] == keep;
                const float s =
                    channelmath::squareSample (phase, phaseIncrement, duty, flatSamples, flatLevel, countPlain);
                channelmath::advanceSquarePhase (phase, phaseIncrement, duty, pendingDuty);
                gate += (gateTarget - gate) * gateCoeff;
                v = s * volume * gate;
            }
        }
        out[i * stride] = level (v);
    }
    if (last > 0)
    {
        frequency = hz[last * stride];
        timerPeriod = timerPeriodFor (frequency);
    }
}

} // namespace vesk
