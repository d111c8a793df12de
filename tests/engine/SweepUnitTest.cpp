/*
 * Tests the sweep unit, which adjusts a pulse timer period in place. clock takes the period by
 * reference, changes it when the divider allows, and returns whether it did; isMuting reports
 * whether a period should silence the channel. makeSweep sets the fields directly. The cases cover
 * how the two channels negate differently, sums past 2047, the muting rules, and how the divider
 * paces adjustments together with its reload flag.
 */
#include "engine/SweepUnit.h"

#include <gtest/gtest.h>

namespace
{

vesk::SweepUnit makeSweep (int channel, bool enabled, bool negate, uint8_t shift, uint8_t period = 0)
{
    vesk::SweepUnit s;
    s.channel = channel;
    s.enabled = enabled;
    s.negate = negate;
    s.shift = shift;
    s.period = period;
    return s;
}

TEST (SweepUnit, NegateUsesOnesComplementOnPulseOneAndTwosComplementOnPulseTwo)
{
    for (const auto& [channel, expected] : {std::pair{0, 49}, std::pair{1, 50}})
    {
        auto s = makeSweep (channel, true, true, 1);
        uint16_t p = 100;
        // Shift 1 makes the change 100 >> 1 = 50. Pulse one subtracts 51 to reach 49, and pulse
        // two subtracts 50 to reach 50.
        EXPECT_TRUE (s.clock (p));
        EXPECT_EQ (p, expected) << "channel " << channel;
    }
}

TEST (SweepUnit, AddingPastTheTimerRangeLeavesThePeriodAndMutes)
{
    auto s = makeSweep (0, true, false, 1);
    uint16_t p = 1400;
    // 1400 + 700 = 2100 is past 2047, so the period stays as it is and clock reports no change.
    EXPECT_FALSE (s.clock (p));
    EXPECT_EQ (p, 1400);
    EXPECT_TRUE (s.isMuting (1400));

    uint16_t low = 1000;
    EXPECT_TRUE (makeSweep (0, true, false, 1).clock (low));
    // 1000 + 500 = 1500 stays in range and is written back.
    EXPECT_EQ (low, 1500);
}

TEST (SweepUnit, MutingRules)
{
    struct Case
    {
        bool enabled;
        bool negate;
        uint8_t shift;
        uint16_t period;
        bool muting;
    };
    // 1365 + 682 = 2047 is the largest sum that still plays, while 1366 + 683 = 2049 mutes. With
    // shift 7, 8 + 0 = 8 neither overflows nor falls below 8.
    const Case cases[] = {
        {true, false, 0, 2047, false}, // zero shift never mutes by overflow
        {false, false, 1, 1400, true}, // overflow mutes even with the sweep off
        {false, false, 1, 1365, false}, {false, false, 1, 1366, true},
        {true, true, 1, 2047, false},   {true, true, 3, 7, true}, // periods below 8 always mute
        {false, false, 0, 0, true},     {true, false, 7, 8, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (makeSweep (0, c.enabled, c.negate, c.shift).isMuting (c.period), c.muting)
            << "enabled " << c.enabled << " negate " << c.negate << " shift " << int (c.shift) << " period "
            << c.period;
}

TEST (SweepUnit, DisabledOrZeroShiftNeverChangesThePeriod)
{
    // A disabled sweep, or shift 0 in either direction, leaves 600 unchanged for all 20 clocks.
    for (auto s : {makeSweep (0, false, true, 2), makeSweep (1, true, true, 0), makeSweep (0, true, false, 0)})
    {
        uint16_t p = 600;
        for (int i = 0; i < 20; ++i)
            EXPECT_FALSE (s.clock (p));
        EXPECT_EQ (p, 600);
    }
}

TEST (SweepUnit, DividerPacesAdjustmentsAndReloadRestartsIt)
{
    // Pulse two with shift 2 and period 2: each adjustment takes a quarter off by two's
    // complement, first 1024 − 256 = 768, then 768 − 192 = 576.
    auto s = makeSweep (1, true, true, 2, 2);
    uint16_t p = 1024;
    s.reloadFlag = true;
    // Divider 0 with reload pending: adjust now, then the divider is reloaded with the period.
    EXPECT_TRUE (s.clock (p));
    EXPECT_EQ (p, 768);
    EXPECT_FALSE (s.reloadFlag);
    // After the reload the divider counts 2, then 1, and adjusts on the third clock, so period 2
    // means one change every three clocks.
    EXPECT_FALSE (s.clock (p));
    EXPECT_FALSE (s.clock (p));
    EXPECT_TRUE (s.clock (p));
    EXPECT_EQ (p, 576);

    // A reload while the divider is still running only restarts it.
    s.clock (p);
    s.reloadFlag = true;
    EXPECT_FALSE (s.clock (p));
    EXPECT_EQ (s.divider, 2);
    EXPECT_EQ (p, 576);
}

} // namespace
