/*
 * Set-up and note control for one square voice; process, renderBlock and renderWithPitch in the
 * header produce the sound.
 */
#include "engine/PulseChannel.h"

#include "engine/ChannelMath.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

PulseChannel::PulseChannel (int channel)
{
    envelope.constantVolume = true;
    envelope.volume = 15;
    sweep.channel = channel;
}

void PulseChannel::reset()
{
    noteActive = false;
    pendingDuty = -1.0f;
    gate = 0.0f;
    phase = 0.0;
    // flatSamples was counted from the old phase and settings, so every change of phase, pitch,
    // duty or rate zeroes it.
    flatSamples = 0;
    phaseIncrement = 0.0;
    envelope.reset();
    length.reset();
    sweep.reset();
}

void PulseChannel::setSampleRate (double sr)
{
    if (channelmath::followSampleRate (sr, frequency, sampleRate, phaseIncrement, gateCoeff))
        flatSamples = 0;
}

void PulseChannel::setFrequency (float hz)
{
    frequency = hz;
    phaseIncrement = hz / sampleRate;
    flatSamples = 0;
    // timerPeriod feeds the sweep and its muting test; a zero or negative frequency keeps the
    // previous period.
    if (hz > 0.0f)
        timerPeriod = timerPeriodFor (hz);
}

void PulseChannel::setDuty (int index)
{
    // The index clamps to 0..3, so 5 selects 0.75.
    const float v = DUTY_RATIOS[static_cast<std::size_t> (std::clamp (index, 0, 3))];
    channelmath::setDutyOrDefer (v, noteActive, duty, pendingDuty);
    flatSamples = 0;
}

void PulseChannel::setEnabled (bool on)
{
    length.enabled = on;
    if (!on)
    {
        length.counter = 0;
        noteActive = false;
    }
}

void PulseChannel::noteOn()
{
    noteActive = true;
    envelope.start();
    length.halt = true;
    length.load (31);
    sweep.reloadFlag = true;
}

void PulseChannel::clockHalfFrame()
{
    // The length counter is clocked first, then the sweep, against the current timer period.
    length.clock();
    sweep.clock (timerPeriod);
}

} // namespace vesk
