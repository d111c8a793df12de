/*
 * Tests a triangle channel whose output is gated by a linear counter. A helper builds a channel
 * already playing with a chosen reload value and control flag, and a second helper runs it and
 * returns its loudest sample. The tests check that reload zero is silent, how quarter-frame clocks
 * drain the counter with and without control, that the wave steps over sixteen levels from -1 to
 * +1, and that bad sample rates are refused.
 */
#include "engine/TriangleChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Gives a channel that is enabled and has had noteOn; 441 Hz at 44100 Hz makes a period of exactly
// 100 samples.
vesk::TriangleChannel playing (uint8_t reloadValue, bool control)
{
    vesk::TriangleChannel tri;
    tri.setSampleRate (44100.0);
    tri.setEnabled (true);
    tri.linear.reloadValue = reloadValue;
    tri.linear.control = control;
    tri.setFrequency (441.0f);
    tri.noteOn();
    return tri;
}

// Advances the channel by the given number of samples and keeps the largest magnitude. Some
// callers use it only to move time forward and drop the result.
float peakOver (vesk::TriangleChannel& tri, int samples)
{
    float peak = 0.0f;
    for (int i = 0; i < samples; ++i)
        peak = std::max (peak, std::abs (tri.process()));
    return peak;
}

TEST (TriangleChannel, ReloadValueZeroIsSilent)
{
    auto tri = playing (0, false);
    EXPECT_EQ (peakOver (tri, 2000), 0.0f);
}

TEST (TriangleChannel, ControlSustainsUntilNoteOffWithoutItTheNoteEndsByItself)
{
    auto held = playing (4, true);
    auto timed = playing (4, false);
    for (int q = 0; q < 10; ++q)
    {
        held.clockQuarterFrame();
        timed.clockQuarterFrame();
    }
    // With control set, ten quarter-frame clocks leave the counter at its reload value of 4.
    // Without control, those clocks have run it down to 0.
    EXPECT_EQ (held.linear.counter, 4);
    EXPECT_EQ (timed.linear.counter, 0);
    EXPECT_GT (peakOver (held, 1000), 0.9f);
    // The first 1000 samples give the gate time to fade out, so only the 100 samples after them
    // must be silent.
    peakOver (timed, 1000);
    EXPECT_EQ (peakOver (timed, 100), 0.0f);

    held.noteOff();
    peakOver (held, 1000);
    EXPECT_EQ (peakOver (held, 100), 0.0f);
}

TEST (TriangleChannel, SteppedWaveSpansMinusOneToPlusOneWithoutInterpolation)
{
    auto tri = playing (127, true);
    peakOver (tri, 4000); // let the gate settle
    float lo = 1.0f;
    float hi = -1.0f;
    for (int i = 0; i < 1000; ++i)
    {
        const float v = tri.process();
        lo = std::min (lo, v);
        hi = std::max (hi, v);
        // Every value sits on one of the 16 levels.
        const float level = (v / tri.gate + 1.0f) * 7.5f;
        // Dividing by the gate removes the fade. Then (v + 1) * 7.5 maps -1..+1 onto 0..15, so v =
        // 1 gives 15 and v = -1 gives 0, and any stepped value lands on a whole number.
        EXPECT_NEAR (level, std::round (level), 1e-3f);
    }
    EXPECT_NEAR (hi, 1.0f, 1e-4f);
    EXPECT_NEAR (lo, -1.0f, 1e-4f);
}

TEST (TriangleChannel, UnusableSampleRatesAreIgnored)
{
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
    {
        auto tri = playing (127, true);
        tri.setSampleRate (bad);
        // Each rejected rate leaves in place the 44100 Hz that playing set, and the channel still
        // sounds at full level.
        EXPECT_EQ (tri.sampleRate, 44100.0);
        EXPECT_GT (peakOver (tri, 1000), 0.9f);
    }
}

} // namespace
