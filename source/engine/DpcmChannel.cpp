/*
 * Sets up and starts the delta-modulation channel; the bit clocking itself runs in the header's
 * process and renderBlock. The channel owns a byte buffer reserved at the size cap, so copying a
 * sample in does not allocate. A rate index becomes a bit-clock increment per output sample.
 * setSampleRate must come before setRateIndex, since the increment uses the rate stored at that
 * moment.
 */
#include "engine/DpcmChannel.h"

#include <algorithm>
#include <cmath>

namespace vesk
{

namespace
{
constexpr double cpuClockNtsc = 1789772.5;
constexpr double cpuClockPal = 1662607.0;
} // namespace

DpcmChannel::DpcmChannel()
{
    // Reserving the cap up front keeps loadSample's assign and resize within capacity.
    ownedSample.reserve (maxSampleBytes);
}

void DpcmChannel::reset()
{
    phase = 0.0;
    readPosition = 0;
    bitsRemaining = 0;
    shiftRegister = 0;
    outputLevel = 64;
    playing = false;
}

void DpcmChannel::setSampleRate (double sr)
{
    // A rate that is not finite and positive would stall or explode the bit clock.
    if (std::isfinite (sr) && sr > 0.0)
        sampleRate = sr;
}

void DpcmChannel::setRateIndex (int index, bool ntsc)
{
    // Indices outside 0..15 are clamped. Example: NTSC index 15 (54 cycles per bit) at 44100 Hz
    // gives 1789772.5 / 54 / 44100 ≈ 0.7516 bits per output sample.
    const auto i = static_cast<size_t> (std::clamp (index, 0, 15));
    phaseIncrement = ntsc ? cpuClockNtsc / DPCM_RATE_NTSC[i] / sampleRate : cpuClockPal / DPCM_RATE_PAL[i] / sampleRate;
}

void DpcmChannel::loadSample (const std::vector<uint8_t>& bytes)
{
    const auto n = std::min (bytes.size(), maxSampleBytes);
    // Reloading the channel's own buffer only truncates it, since assigning a vector a range of
    // its own elements is not allowed.
    if (&bytes == &ownedSample)
    {
        ownedSample.resize (n);
        sampleData = ownedSample.data();
        sampleSize = n;
        return;
    }
    ownedSample.assign (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (n));
    sampleData = ownedSample.data();
    sampleSize = n;
}

void DpcmChannel::loadSampleRef (const std::vector<uint8_t>& bytes)
{
    sampleData = bytes.data();
    sampleSize = bytes.size();
}

void DpcmChannel::setEnabled (bool on)
{
    if (!on)
        playing = false;
}

void DpcmChannel::noteOn()
{
    // An empty sample leaves the playing state as it is.
    if (sampleSize == 0)
        return;
    // Restarts from the first byte at the middle level 64; phase is kept, so the first bit comes
    // when the running phase next passes 1.
    readPosition = 0;
    bitsRemaining = 0;
    outputLevel = 64;
    playing = true;
}

void DpcmChannel::noteOff()
{
    playing = false;
}

} // namespace vesk
