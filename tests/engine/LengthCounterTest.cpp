/*
 * Checks the length counter: loading from a masked index only while enabled, counting down per
 * clock to zero unless halted, and reset clearing both flags.
 */
#include "engine/LengthCounter.h"

#include <gtest/gtest.h>

namespace
{

TEST (LengthCounter, LoadsOnlyWhenEnabledAndMasksTheIndex)
{
    vesk::LengthCounter off;
    off.load (31);
    EXPECT_EQ (off.counter, 0);

    struct Case
    {
        uint8_t index;
        uint8_t expected;
    };
    // 63 reads the same value as 31 and 33 the same as 1, so only the low five bits of the index
    // count.
    for (const auto& c : {Case{0, 10}, Case{1, 254}, Case{31, 30}, Case{63, 30}, Case{33, 254}})
    {
        vesk::LengthCounter lc;
        lc.enabled = true;
        lc.load (c.index);
        EXPECT_EQ (lc.counter, c.expected) << "index " << int (c.index);
    }
}

TEST (LengthCounter, CountsDownToZeroUnlessHalted)
{
    vesk::LengthCounter lc;
    lc.enabled = true;
    lc.load (31);
    lc.halt = true;
    // Halted, a hundred clocks leave the loaded 30 in place.
    for (int i = 0; i < 100; ++i)
        lc.clock();
    EXPECT_EQ (lc.counter, 30);

    lc.halt = false;
    for (int i = 0; i < 29; ++i)
        lc.clock();
    EXPECT_EQ (lc.counter, 1);
    lc.clock();
    lc.clock();
    EXPECT_EQ (lc.counter, 0);

    lc.reset();
    EXPECT_FALSE (lc.enabled);
    EXPECT_FALSE (lc.halt);
}

} // namespace
