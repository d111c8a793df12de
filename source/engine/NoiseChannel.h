#pragma once

#include "engine/ChannelMath.h"

#include "engine/EnvelopeGenerator.h"
#include "engine/LengthCounter.h"

#include <array>
#include <cstdint>

namespace vesk
{

// The 2A03 noise timer periods in CPU cycles.
inline constexpr std::array<uint16_t, 16> NOISE_PERIOD_NTSC = {4,   8,   16,  32,  64,  96,   128,  160,
                                                               202, 254, 380, 508, 762, 1016, 2034, 4068};
inline constexpr std::array<uint16_t, 16> NOISE_PERIOD_PAL = {4,   8,   14,  30,  60,  88,  118,  148,
                                                              188, 236, 354, 472, 708, 944, 1890, 3778};

// The 2A03 noise voice: a 15-bit linear-feedback shift register clocked at a hardware period; unipolar output.
class NoiseChannel
{
public:
    NoiseChannel();

    void reset();
    void setSampleRate (double sr);
    void setPeriodIndex (int index, bool ntsc);
    void setEnabled (bool on);
    void noteOn();
    void noteOff() { noteActive = false; }
    void clockQuarterFrame() { envelope.clock(); }
    void clockHalfFrame() { length.clock(); }
    float process();
    // n samples, each mapped through level and written stride apart; the same output as n calls of process().
    template <typename Level> void renderBlock (float* out, int stride, int n, Level& level);

    double sampleRate = 44100.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    uint16_t shiftRegister = 1;
    bool shortMode = false;
    bool noteActive = false;
    float gate = 0.0f;
    float gateCoeff = 1.0f;
    EnvelopeGenerator envelope;
    LengthCounter length;
};

inline float NoiseChannel::process()
{
    if (!(phaseIncrement > 0.0))
        return 0.0f;

    const bool active = noteActive && length.counter != 0;
    if (!active && gate <= 0.0001f)
    {
        gate = 0.0f;
        return 0.0f;
    }

    const float bit = (shiftRegister & 1u) == 0 ? 1.0f : 0.0f;

    const unsigned tap = shortMode ? 6u : 1u;
    const auto clockRegister = [tap] (unsigned r)
    { return static_cast<uint16_t> ((r >> 1) | (((r ^ (r >> tap)) & 1u) << 14)); };

    phase += phaseIncrement;
    if (phaseIncrement < 1.0)
    {
        // At most one clock per sample: taken without a branch, since the clock pattern is irregular.
        const bool clocked = phase >= 1.0;
        phase -= clocked ? 1.0 : 0.0;
        const uint16_t next = clockRegister (shiftRegister);
        shiftRegister = clocked ? next : shiftRegister;
    }
    else
    {
        while (phase >= 1.0)
        {
            phase -= 1.0;
            shiftRegister = clockRegister (shiftRegister);
        }
    }

    gate += ((active ? 1.0f : 0.0f) - gate) * gateCoeff;
    // The tiny offset keeps the output clear of denormal values.
    return gate * bit * channelmath::volumeScale[envelope.output() & 15u] + 1e-25f;
}

template <typename Level> void NoiseChannel::renderBlock (float* out, int stride, int n, Level& level)
{
    const bool active = noteActive && length.counter != 0;
    int i = channelmath::renderUntilSettled (*this, active, out, stride, n, level);
    if (i < n && phaseIncrement < 1.0)
    {
        // With the gate settled the level follows the register's low bit alone.
        const float loud = level (gate * 1.0f * channelmath::volumeScale[envelope.output() & 15u] + 1e-25f);
        const float quiet = level (gate * 0.0f * channelmath::volumeScale[envelope.output() & 15u] + 1e-25f);
        const unsigned tap = shortMode ? 6u : 1u;
        double p = phase;
        unsigned r = shiftRegister;
        for (; i < n; ++i)
        {
            out[i * stride] = (r & 1u) == 0 ? loud : quiet;
            p += phaseIncrement;
            if (p >= 1.0)
            {
                p -= 1.0;
                r = (r >> 1) | (((r ^ (r >> tap)) & 1u) << 14);
            }
        }
        phase = p;
        shiftRegister = static_cast<uint16_t> (r);
    }
    channelmath::renderEachSample (*this, out + i * stride, stride, n - i, level);
}

} // namespace vesk
