#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk
{

extern const uint16_t DPCM_RATE_NTSC[16];
extern const uint16_t DPCM_RATE_PAL[16];

// The 2A03 delta-modulation voice: 1-bit deltas move a 7-bit level by 2 at the chip's bit rate.
class DpcmChannel
{
public:
    DpcmChannel() = default;

    void reset();
    void setSampleRate (double sr);
    void setRateIndex (int index, bool ntsc);
    void loadSample (const std::vector<uint8_t>& bytes);
    void loadSampleRef (const std::vector<uint8_t>& bytes);
    void setEnabled (bool on);
    void noteOn();
    void noteOff();
    float process();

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
};

} // namespace vesk
