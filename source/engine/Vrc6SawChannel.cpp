#include "engine/Vrc6SawChannel.h"

#include "engine/ChannelMath.h"

namespace vesk
{

void Vrc6SawChannel::reset()
{
    phase = 0.0;
    noteActive = false;
    gate = 0.0f;
    accumulator = 0;
    step = 0;
}

void Vrc6SawChannel::setSampleRate (double sr)
{
    if (!channelmath::isUsableSampleRate (sr))
        return;
    sampleRate = sr;
    phaseIncrement = frequency / sr;
    gateCoeff = channelmath::gateCoefficient (sr);
}

void Vrc6SawChannel::setFrequency (float hz)
{
    frequency = hz;
    phaseIncrement = hz / sampleRate;
}

void Vrc6SawChannel::noteOn (float hz)
{
    setFrequency (hz);
    noteActive = true;
    accumulator = 0;
    step = 0;
}

float Vrc6SawChannel::process()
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
    return gate * (static_cast<float> (accumulator >> 3) / 15.5f - 1.0f);
}

} // namespace vesk
