/*
 * Each clock reloads the counter while the reload flag is set, or else counts it down to zero; the
 * flag clears only when control is off.
 */
#include "engine/LinearCounter.h"

namespace vesk
{

void LinearCounter::reset()
{
    counter = 0;
    reloadFlag = false;
}

void LinearCounter::clock()
{
    if (reloadFlag)
        counter = reloadValue;
    else if (counter > 0)
        --counter;

    if (!control)
        reloadFlag = false;
}

} // namespace vesk
