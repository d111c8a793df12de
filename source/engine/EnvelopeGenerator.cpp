/*
 * Each clock either consumes a pending start, setting the level to 15 and reloading the divider,
 * or counts the divider down; each expiry lowers the decay level, which wraps back to 15 only when
 * loop is set.
 */
#include "engine/EnvelopeGenerator.h"

namespace vesk
{

void EnvelopeGenerator::reset()
{
    divider = 0;
    startFlag = false;
    decayLevel = 0;
}

void EnvelopeGenerator::clock()
{
    if (startFlag)
    {
        startFlag = false;
        decayLevel = 15;
        divider = volume;
        return;
    }

    if (divider > 0)
    {
        --divider;
        return;
    }

    divider = volume;
    if (decayLevel > 0)
        --decayLevel;
    else if (loop)
        decayLevel = 15;
}

} // namespace vesk
