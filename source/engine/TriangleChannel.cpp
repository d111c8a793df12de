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

} // namespace vesk
