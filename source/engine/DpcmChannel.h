#pragma once

#include "engine/ChannelMath.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk
{

// The 2A03 delta-modulation rate tables, in CPU cycles per bit.
inline constexpr std::array<uint16_t, 16> DPCM_RATE_NTSC = {428, 380, 340, 320, 286, 254, 226, 214,
                                                            190, 160, 142, 128, 106, 84,  72,  54};
inline constexpr std::array<uint16_t, 16> DPCM_RATE_PAL = {398, 354, 316, 298, 276, 236, 210, 198,
                                                           176, 148, 132, 118, 98,  78,  66,  50};

// The output level mapped onto -1..+1 (0-127; the rest of the byte range keeps the same line).
inline constexpr std::array<float, 256> dpcmLevels = channelmath::makeCounterLevels<256> (63.5f);

// The 2A03 delta-modulation channel: 1-bit deltas move a 7-bit level by 2.
class DpcmChannel
{
public:
    static constexpr size_t maxSampleBytes = 65536;

    DpcmChannel();

    void reset();
    void setSampleRate (double sr);
    void setRateIndex (int index, bool ntsc);

    // Copies at most maxSampleBytes into the channel's own buffer; never allocates.
    void loadSample (const std::vector<uint8_t>& bytes);
    // References the bytes in place; they must outlive the reference.
    void loadSampleRef (const std::vector<uint8_t>& bytes);

    void setEnabled (bool on);
    void noteOn();
    void noteOff();
    float process()
    {
        // Between bit clocks only the phase moves.
        if (playing && sampleSize > 0)
        {
            phase += phaseIncrement;
            if (phase >= 1.0)
                clockBits();
        }
        return dpcmLevels[outputLevel];
    }

    double sampleRate = 44100.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    const uint8_t* sampleData = nullptr;
    size_t sampleSize = 0;
    std::vector<uint8_t> ownedSample;
    size_t readPosition = 0;
    int bitsRemaining = 0;
    uint8_t shiftRegister = 0;
    uint8_t outputLevel = 64;
    bool playing = false;
    bool loop = false;

private:
    void clockBits();
};

inline void DpcmChannel::clockBits()
{
    while (phase >= 1.0)
    {
        phase -= 1.0;
        uint8_t source = 0;
        if (bitsRemaining > 0)
        {
            source = shiftRegister;
            --bitsRemaining;
        }
        else
        {
            if (readPosition < sampleSize)
            {
                source = sampleData[readPosition++];
            }
            else if (loop)
            {
                source = sampleData[0];
                readPosition = 1;
            }
            else
            {
                playing = false;
                break;
            }
            bitsRemaining = 7;
        }

        if ((source & 1u) != 0)
        {
            if (outputLevel <= 125)
                outputLevel = static_cast<uint8_t> (outputLevel + 2);
        }
        else if (outputLevel >= 2)
        {
            outputLevel = static_cast<uint8_t> (outputLevel - 2);
        }
        shiftRegister = static_cast<uint8_t> (source >> 1);
    }
}

} // namespace vesk
