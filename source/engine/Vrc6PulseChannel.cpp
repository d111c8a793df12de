/*
 * The setters keep phaseIncrement in step with frequency and sampleRate. Any change of pitch or
 * duty clears flatSamples, because the cached flat run was measured on the old wave. noteOn sets
 * the pitch before it opens the gate.
 */
#include "engine/Vrc6PulseChannel.h"

#include "engine/ChannelMath.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

void Vrc6PulseChannel::reset()
{
    phase = 0.0;
    noteActive = false;
    gate = 0.0f;
    pendingDuty = -1.0f;
    flatSamples = 0;
}

void Vrc6PulseChannel::setSampleRate (double sr)
{
    if (channelmath::followSampleRate (sr, frequency, sampleRate, phaseIncrement, gateCoeff))
        flatSamples = 0;
}

void Vrc6PulseChannel::setFrequency (float hz)
{
    frequency = hz;
    phaseIncrement = hz / sampleRate;
    flatSamples = 0;
}

void Vrc6PulseChannel::setDuty (int index)
{
    // The duty is (index + 1) / 16: index 3 gives 0.25 and index 7 gives 0.5, and any value
    // outside 0-7 is clamped first.
    const float v = static_cast<float> (std::clamp (index, 0, 7) + 1) * 0.0625f;
    channelmath::setDutyOrDefer (v, noteActive, duty, pendingDuty);
    flatSamples = 0;
}

void Vrc6PulseChannel::noteOn (float hz)
{
    setFrequency (hz);
    noteActive = true;
}

} // namespace vesk
