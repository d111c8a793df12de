/*
 * Set-up and note control for the noise voice; the sound itself comes from process and renderBlock
 * in the header.
 */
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
    // The index clamps to 0..15. The increment counts register clocks per output sample: NTSC
    // index 0 at 44100 Hz gives 1789772.5 / 4 / 44100, about 10.1.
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
    // Reseeding the register to 1 makes every note start the same noise sequence.
    shiftRegister = 1;
    envelope.start();
    length.halt = true;
    length.load (31);
}

} // namespace vesk
