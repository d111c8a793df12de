#include "engine/TriangleChannel.h"

#include "engine/ChannelMath.h"

#include <cmath>

namespace vesk
{

void TriangleChannel::reset()
{
    noteActive = false;
    gate = 0.0f;
    phase = 0.0;
    phaseIncrement = 0.0;
    length.reset();
    linear.reset();
}

void TriangleChannel::setSampleRate (double sr)
{
    if (!channelmath::isUsableSampleRate (sr))
        return;
    sampleRate = sr;
    phaseIncrement = frequency / sr;
    gateCoeff = channelmath::gateCoefficient (sr);
}

void TriangleChannel::setFrequency (float hz)
{
    frequency = hz;
    phaseIncrement = hz / sampleRate;
}

void TriangleChannel::setEnabled (bool on)
{
    length.enabled = on;
    if (!on)
    {
        length.counter = 0;
        noteActive = false;
    }
}

void TriangleChannel::noteOn()
{
    noteActive = true;
    length.halt = true;
    length.load (31);
    linear.reloadFlag = true;
    linear.clock();
}

float TriangleChannel::process()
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
    return gate * (static_cast<float> (TRIANGLE_SEQUENCE[k]) / 7.5f - 1.0f);
}

} // namespace vesk
