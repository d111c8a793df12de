/*
 * Counts the sweep divider down on each clock, and when it runs out (or a reload finds it at zero)
 * moves the timer period by period >> shift, provided the unit is enabled, the shift is nonzero
 * and the period is at least 8.
 */
#include "engine/SweepUnit.h"

namespace vesk
{

void SweepUnit::reset()
{
    reloadFlag = false;
    divider = 0;
}

bool SweepUnit::adjust (uint16_t& timerPeriod) const
{
    if (!enabled || shift == 0 || timerPeriod < 8)
        return false;

    const int p = timerPeriod;
    const int d = p >> shift;
    if (negate)
    {
        // Pulse 1 negates in ones' complement, pulse 2 in two's complement.
        const int next = channel == 0 ? p - d - 1 : p - d;
        timerPeriod = static_cast<uint16_t> (next < 0 ? 0 : next);
        return true;
    }

    // An increase past 2047 leaves the period as it was; for example, 1500 with shift 1 would give
    // 2250.
    if (p + d > 2047)
        return false;
    timerPeriod = static_cast<uint16_t> (p + d);
    return true;
}

bool SweepUnit::clock (uint16_t& timerPeriod)
{
    if (reloadFlag)
    {
        const bool changed = divider == 0 && adjust (timerPeriod);
        divider = period;
        reloadFlag = false;
        return changed;
    }

    if (divider > 0)
    {
        --divider;
        return false;
    }

    divider = period;
    return adjust (timerPeriod);
}

} // namespace vesk
