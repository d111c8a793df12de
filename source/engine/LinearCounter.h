#pragma once

#include <cstdint>

namespace vesk
{

// The triangle's linear counter, clocked at quarter frames; a zero count silences the triangle.
class LinearCounter
{
public:
    void reset();
    void clock();

    uint8_t counter = 0;
    uint8_t reloadValue = 0;
    bool control = false;
    bool reloadFlag = false;
};

} // namespace vesk
