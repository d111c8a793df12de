#include "engine/NoiseChannel.h"

#include "engine/ChannelMath.h"

#include <algorithm>

namespace vesk
{

NoiseChannel::NoiseChannel()
{
    envelope.constantVolume = true;
    envelope.volume = 15;
}

void NoiseChannel::reset()
{
    phase = 0.0;
    shiftRegister = 1;
    noteActive = false;
    gate = 0.0f;
    envelope.reset();
    length.reset();
}

void NoiseChannel::setSampleRate (double sr)
{
    if (!channelmath::isUsableSampleRate (sr))
        return;
    sampleRate = sr;
    gateCoeff = channelmath::gateCoefficient (sr);
}

void NoiseChannel::setPeriodIndex (int index, bool ntsc)
{
    const auto i = static_cast<std::size_t> (std::clamp (index, 0, 15));
    phaseIncrement =
        ntsc ? 1789772.5 / NOISE_PERIOD_NTSC[i] / sampleRate : 1662607.0 / NOISE_PERIOD_PAL[i] / sampleRate;
}

void NoiseChannel::setEnabled (bool on)
{
    length.enabled = on;
    if (!on)
    {
        length.counter = 0;
        noteActive = false;
    }
}

void NoiseChannel::noteOn()
{
    noteActive = true;
    shiftRegister = 1;
    envelope.start();
    length.halt = true;
    length.load (31);
}

float NoiseChannel::process()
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

    phase += phaseIncrement;
    const unsigned tap = shortMode ? 6u : 1u;
    while (phase >= 1.0)
    {
        phase -= 1.0;
        const unsigned feedback = (shiftRegister ^ (shiftRegister >> tap)) & 1u;
        shiftRegister = static_cast<uint16_t> ((shiftRegister >> 1) | (feedback << 14));
    }

    gate += ((active ? 1.0f : 0.0f) - gate) * gateCoeff;
    // The tiny offset keeps the output clear of denormal values.
    return gate * bit * channelmath::volumeScale[envelope.output() & 15u] + 1e-25f;
}

} // namespace vesk
