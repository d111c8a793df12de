#pragma once

#include <cstdint>

namespace vesk
{

// The 2A03 pulse sweep: rewrites the timer period at half frames and decides when the channel is muted.
class SweepUnit
{
public:
    void reset();
    bool isMuting (uint16_t timerPeriod) const
    {
        if (timerPeriod < 8)
            return true;
        if (negate || shift == 0)
            return false;
        return timerPeriod + (timerPeriod >> shift) > 2047;
    }
    bool clock (uint16_t& period);

    int channel = 0;
    bool enabled = false;
    uint8_t period = 0;
    bool negate = false;
    uint8_t shift = 0;
    bool reloadFlag = false;
    uint8_t divider = 0;

private:
    bool adjust (uint16_t& timerPeriod) const;
};

} // namespace vesk
