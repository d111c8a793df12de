#pragma once

#include <cstdint>

namespace vesk
{

// The 2A03 volume envelope, clocked at quarter frames.
class EnvelopeGenerator
{
public:
    void reset();
    void start() { startFlag = true; }
    void clock();
    uint8_t output() const { return constantVolume ? volume : decayLevel; }

    bool constantVolume = false;
    uint8_t volume = 0;
    bool loop = false;
    bool startFlag = false;
    uint8_t decayLevel = 0;
    uint8_t divider = 0;
};

} // namespace vesk
