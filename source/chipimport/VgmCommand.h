#pragma once

#include <cstdint>

namespace vesk
{

/** One time-stamped 2A03 event, as read from a VGM log or captured from an NSF module. */
struct VgmCommand
{
    enum Type : uint32_t
    {
        ApuWrite = 0,
        End = 2,
        Unset = 3
    };

    Type type = Unset;
    uint8_t reg = 0;
    uint8_t value = 0;
    uint64_t time = 0; // samples at 44,100 Hz from the start of the song
};

} // namespace vesk
