/*
 * Loads a count from the 32-entry table only while enabled, and counts down once per clock unless
 * halted or already at zero.
 */
#include "engine/LengthCounter.h"

namespace vesk
{

void LengthCounter::reset()
{
    counter = 0;
    halt = false;
    enabled = false;
}

void LengthCounter::clock()
{
    if (counter > 0 && !halt)
        --counter;
}

void LengthCounter::load (uint8_t index)
{
    // The mask keeps any index inside the table's 32 entries.
    if (enabled)
        counter = LENGTH_TABLE[index & 31u];
}

} // namespace vesk
