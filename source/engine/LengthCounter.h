#pragma once

#include <array>
#include <cstdint>

namespace vesk
{

// The 2A03 length-counter load table.
inline constexpr std::array<uint8_t, 32> LENGTH_TABLE = {10, 254, 20,  2,  40, 4,  80, 6,  160, 8,  60,
                                                         10, 14,  12,  26, 14, 12, 16, 24, 18,  48, 20,
                                                         96, 22,  192, 24, 72, 26, 16, 28, 32,  30};

// The 2A03 length counter, clocked at half frames; a zero count silences its channel.
class LengthCounter
{
public:
    void reset();
    void clock();
    void load (uint8_t index);

    uint8_t counter = 0;
    bool halt = false;
    bool enabled = false;
};

} // namespace vesk
