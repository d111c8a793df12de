/*
 * The setters recompute phaseIncrement from frequency and sampleRate. noteOn and reset zero the
 * accumulator and step count, so every note starts at the beginning of a sawtooth period.
 */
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
    channelmath::followSampleRate (sr, frequency, sampleRate, phaseIncrement, gateCoeff);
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

} // namespace vesk
