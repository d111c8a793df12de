/*
 * Checks the linear counter's clock: the reload flag loads reloadValue, control keeps reloading at
 * every clock, and reset keeps the configured value and control bit.
 */
#include "engine/LinearCounter.h"

#include <gtest/gtest.h>

namespace
{

TEST (LinearCounter, ReloadValueZeroReadsZeroAfterTheFirstClock)
{
    vesk::LinearCounter lc;
    lc.reloadFlag = true;
    lc.clock();
    EXPECT_EQ (lc.counter, 0);
}

TEST (LinearCounter, WithoutControlRunsOutAfterReloadValueClocks)
{
    vesk::LinearCounter lc;
    lc.reloadValue = 5;
    lc.reloadFlag = true;
    lc.clock();
    EXPECT_EQ (lc.counter, 5);
    // Without control the first clock clears the reload flag, so later clocks count down and stop
    // at zero.
    EXPECT_FALSE (lc.reloadFlag);
    for (int i = 0; i < 4; ++i)
        lc.clock();
    EXPECT_EQ (lc.counter, 1);
    lc.clock();
    lc.clock();
    EXPECT_EQ (lc.counter, 0);
}

TEST (LinearCounter, WithControlReloadsAtEveryClock)
{
    vesk::LinearCounter lc;
    lc.reloadValue = 3;
    lc.control = true;
    lc.reloadFlag = true;
    for (int i = 0; i < 50; ++i)
    {
        lc.clock();
        ASSERT_EQ (lc.counter, 3);
    }
    // Reset clears the count and the flag but keeps what was written to reloadValue and control.
    lc.reset();
    EXPECT_EQ (lc.counter, 0);
    EXPECT_FALSE (lc.reloadFlag);
    EXPECT_EQ (lc.reloadValue, 3);
    EXPECT_TRUE (lc.control);
}

} // namespace
