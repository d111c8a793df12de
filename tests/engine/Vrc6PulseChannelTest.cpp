/*
 * Tests a pulse channel whose duty is set in sixteenths from an index. The tests check how that
 * index is clamped, the share of each period spent high, how volume scales the level, and that
 * volume zero is silent while the gate still opens. They also check that the phase carries over
 * from one note to the next, that a duty change waits for the next period start, and that unusable
 * sample rates are refused.
 */
#include "engine/Vrc6PulseChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

TEST (Vrc6PulseChannel, DutyStepsAreSixteenthsClampedToEight)
{
    struct Case
    {
        int index;
        float duty;
    };
    // Indices below 0 clamp to 0, giving 1/16, and indices above 7 clamp to 7, giving 8/16. In
    // between, the duty is (index + 1)/16, so index 4 gives 5/16.
    for (const auto& c : {Case{-3, 1.0f / 16}, Case{0, 1.0f / 16}, Case{4, 5.0f / 16}, Case{7, 0.5f}, Case{9, 0.5f}})
    {
        vesk::Vrc6PulseChannel ch;
        ch.setDuty (c.index);
        EXPECT_FLOAT_EQ (ch.duty, c.duty) << "index " << c.index;
    }
}

TEST (Vrc6PulseChannel, HighFractionFollowsTheDutyAndVolumeScalesTheLevel)
{
    for (int index : {0, 3, 7})
    {
        vesk::Vrc6PulseChannel ch;
        ch.setSampleRate (44100.0);
        ch.setDuty (index);
        ch.volume = 9;
        ch.noteOn (100.0f); // 441 samples per period
        // Skips the first ten periods, so the measured 4410 samples are ten whole periods of a
        // settled tone.
        for (int i = 0; i < 4410; ++i)
            ch.process();
        int high = 0;
        float peak = 0.0f;
        for (int i = 0; i < 4410; ++i)
        {
            const float v = ch.process();
            high += v > 0.0f ? 1 : 0;
            peak = std::max (peak, std::abs (v));
        }
        // The share of high samples should be (index + 1)/16, so index 3 gives 0.25, about 1102 of
        // 4410. The peak is volume over 15, here 9/15 = 0.6.
        EXPECT_NEAR (high / 4410.0, (index + 1) / 16.0, 0.01) << "index " << index;
        EXPECT_NEAR (peak, 9.0f / 15.0f, 1e-3f);
    }
}

TEST (Vrc6PulseChannel, VolumeZeroIsSilentWhileTheGateOpens)
{
    vesk::Vrc6PulseChannel ch;
    ch.setSampleRate (48000.0);
    ch.volume = 0;
    ch.noteOn (440.0f);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (ch.process(), 0.0f);
    EXPECT_GT (ch.gate, 0.99f);
}

TEST (Vrc6PulseChannel, NotesContinueThePhaseAndDutyChangesWaitForThePeriodStart)
{
    vesk::Vrc6PulseChannel ch;
    ch.setSampleRate (44100.0);
    ch.noteOn (441.0f);
    for (int i = 0; i < 30; ++i)
        ch.process();
    // Taking the note off and starting it again must leave the phase accumulator where it was.
    const double phase = ch.phase;
    ch.noteOff();
    ch.noteOn (441.0f);
    EXPECT_DOUBLE_EQ (ch.phase, phase);

    // The default duty is 5/16. Thirty samples into a 100-sample period, the new duty stays
    // pending, and 71 more samples take the phase past the period start at 100, where it takes
    // effect.
    ch.setDuty (7);
    EXPECT_FLOAT_EQ (ch.duty, 0.3125f);
    for (int i = 0; i < 71; ++i)
        ch.process();
    EXPECT_FLOAT_EQ (ch.duty, 0.5f);
}

TEST (Vrc6PulseChannel, UnusableSampleRateIsIgnored)
{
    vesk::Vrc6PulseChannel ch;
    ch.setSampleRate (0.0);
    ch.setSampleRate (std::nan (""));
    EXPECT_EQ (ch.sampleRate, 44100.0);
    ch.noteOn (440.0f);
    // With the rate still at 44100 Hz, the increment is the frequency divided by the rate, in
    // cycles per sample.
    EXPECT_DOUBLE_EQ (ch.phaseIncrement, 440.0 / 44100.0);
}

} // namespace
