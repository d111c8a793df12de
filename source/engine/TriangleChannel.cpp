/*
 * Handles the triangle voice's control calls: reset, sample rate, pitch, enable and note-on, which
 * arms the counters that gate its output.
 */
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
    channelmath::followSampleRate (sr, frequency, sampleRate, phaseIncrement, gateCoeff);
}

void TriangleChannel::setFrequency (float hz)
{
    frequency = hz;
    // Cycles per sample; for example, 440 Hz at 44100 Hz gives about 0.00998.
    phaseIncrement = hz / sampleRate;
}

void TriangleChannel::setEnabled (bool on)
{
    length.enabled = on;
    if (!on)
    {
        // A zero length counter makes process treat the voice as inactive, so the gate fades out.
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
