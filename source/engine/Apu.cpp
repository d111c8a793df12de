#include "engine/Apu.h"

#include "engine/ChannelMath.h"

namespace vesk
{

Apu::Apu()
{
    dpcm.ownedSample.reserve (DpcmChannel::maxSampleBytes);
}

void Apu::reset()
{
    pulse1.reset();
    pulse2.reset();
    triangle.reset();
    noise.reset();
    dpcm.reset();
    vrc6Pulse1.reset();
    vrc6Pulse2.reset();
    vrc6Saw.reset();
    frameAccumulator = 0.0;
    frameCounterStep = 0;
}

void Apu::setSampleRate (double sr)
{
    if (!channelmath::isUsableSampleRate (sr))
        return;

    sampleRate = sr;
    frameStep = frameRate() / sr;
    pulse1.setSampleRate (sr);
    pulse2.setSampleRate (sr);
    triangle.setSampleRate (sr);
    noise.setSampleRate (sr);
    dpcm.setSampleRate (sr);
    vrc6Pulse1.setSampleRate (sr);
    vrc6Pulse2.setSampleRate (sr);
    vrc6Saw.setSampleRate (sr);
}

void Apu::setRegion (bool isNtsc)
{
    ntsc = isNtsc;
    if (sampleRate > 0.0)
        frameStep = frameRate() / sampleRate;
}

void Apu::clockFrameSequencer()
{
    pulse1.clockQuarterFrame();
    pulse2.clockQuarterFrame();
    triangle.clockQuarterFrame();
    noise.clockQuarterFrame();

    if (frameCounterStep == 1 || frameCounterStep == 3)
    {
        pulse1.clockHalfFrame();
        pulse2.clockHalfFrame();
        triangle.clockHalfFrame();
        noise.clockHalfFrame();
    }
    frameCounterStep = (frameCounterStep + 1) & 3;
}

void Apu::processIndividual (float* out)
{
    frameAccumulator += frameStep;
    while (frameAccumulator >= 1.0)
    {
        frameAccumulator -= 1.0;
        clockFrameSequencer();
    }

    const float p1 = pulse1.process();
    const float p2 = pulse2.process();
    const float tri = triangle.process();
    const float noi = noise.process();
    const float dmc = dpcm.process();
    float levels[5];
    mixer.mixIndividual (p1, p2, tri, noi, dmc, levels);
    out[0] = levels[0] * masterVolume;
    out[1] = levels[1] * masterVolume;
    out[2] = levels[2] * masterVolume;
    out[3] = levels[3] * masterVolume;
    out[4] = levels[4] * masterVolume;

    if (vrc6Enabled)
    {
        out[5] = vrc6Pulse1.process() * vrc6Pulse1Mix * 0.2f * masterVolume;
        out[6] = vrc6Pulse2.process() * vrc6Pulse2Mix * 0.2f * masterVolume;
        out[7] = vrc6Saw.process() * vrc6SawMix * 0.22f * masterVolume;
    }
    else
    {
        out[5] = 0.0f;
        out[6] = 0.0f;
        out[7] = 0.0f;
    }
}

} // namespace vesk
