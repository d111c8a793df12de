/*
 * Tests the pulse channel through two helpers. render runs process for a number of samples and
 * keeps the peak magnitude and whether every sample was exactly zero. playing builds an enabled
 * channel at 44100 Hz with a frequency and a started note. The tests cover how hertz map to the
 * timer period, the muting of periods too short to hear, duty clamping and the deferral of duty
 * changes to the next period start, the conditions that give silence, the fade after note-off, how
 * the sweep differs between the two channels, and the rejection of unusable sample rates.
 */
#include "engine/PulseChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

struct Run
{
    float peak = 0.0f;
    bool silent = true;
};

Run render (vesk::PulseChannel& ch, int samples)
{
    Run r;
    for (int i = 0; i < samples; ++i)
    {
        const float v = ch.process();
        r.peak = std::max (r.peak, std::abs (v));
        r.silent = r.silent && v == 0.0f;
    }
    return r;
}

// The channel argument sets the channel index (0 or 1); the sweep test below relies on it to tell
// pulse one from pulse two.
vesk::PulseChannel playing (float hz, int channel = 0)
{
    vesk::PulseChannel ch (channel);
    ch.setSampleRate (44100.0);
    ch.setEnabled (true);
    ch.setFrequency (hz);
    ch.noteOn();
    return ch;
}

TEST (PulseChannel, TimerPeriodFromFrequency)
{
    struct Case
    {
        float hz;
        uint16_t period;
    };
    // The expected periods match the NTSC clock ÷ (16 × hz) − 1, truncated and kept within 0 to
    // 2047. For example, 440 Hz gives 254.2 − 1, which becomes 253; 13000 Hz gives 7.6, which
    // becomes 7; 54 Hz gives 2070.5, which is capped at 2047.
    for (const auto& c : {Case{440.0f, 253}, Case{54.0f, 2047}, Case{20.0f, 2047}, Case{12400.0f, 8}, Case{13000.0f, 7},
                          Case{200000.0f, 0}})
    {
        vesk::PulseChannel ch (0);
        ch.setFrequency (c.hz);
        EXPECT_EQ (ch.timerPeriod, c.period) << c.hz << " Hz";
    }

    vesk::PulseChannel ch (0);
    ch.setFrequency (440.0f);
    ch.setFrequency (0.0f);
    // A frequency of 0 is ignored and leaves the 440 Hz period in place.
    EXPECT_EQ (ch.timerPeriod, 253);
}

TEST (PulseChannel, UltrasonicNotesAreMutedAudibleOnesSound)
{
    auto high = playing (13000.0f);
    // 13000 Hz gives period 7, below 8, where the sweep unit mutes, so nothing sounds.
    EXPECT_TRUE (render (high, 2000).silent);

    auto a4 = playing (440.0f);
    EXPECT_GT (render (a4, 2000).peak, 0.9f);
}

TEST (PulseChannel, DutyIndexIsClamped)
{
    struct Case
    {
        int index;
        float duty;
    };
    // Indices below 0 clamp to 0 and those above 3 clamp to 3; index 2 maps to 0.5 and index 3 to
    // 0.75.
    for (const auto& c : {Case{-2, 0.125f}, Case{0, 0.125f}, Case{2, 0.5f}, Case{3, 0.75f}, Case{7, 0.75f}})
    {
        vesk::PulseChannel ch (0);
        ch.setDuty (c.index);
        EXPECT_FLOAT_EQ (ch.duty, c.duty) << "index " << c.index;
    }
}

TEST (PulseChannel, DutyChangeDuringANoteWaitsForThePeriodStart)
{
    auto ch = playing (441.0f); // 100 samples per period
    for (int i = 0; i < 30; ++i)
        ch.process();
    ch.setDuty (3);
    EXPECT_FLOAT_EQ (ch.duty, 0.25f);
    EXPECT_FLOAT_EQ (ch.pendingDuty, 0.75f);
    // After 99 samples in all, the period hasn't wrapped yet. Two more samples cross the
    // 100-sample boundary, where the pending duty takes over and a negative pendingDuty marks that
    // none is waiting.
    for (int i = 0; i < 69; ++i)
        ch.process();
    EXPECT_FLOAT_EQ (ch.duty, 0.25f);
    for (int i = 0; i < 2; ++i)
        ch.process();
    EXPECT_FLOAT_EQ (ch.duty, 0.75f);
    EXPECT_LT (ch.pendingDuty, 0.0f);

    ch.noteOff();
    // With the note off, setDuty applies at once.
    ch.setDuty (0);
    EXPECT_FLOAT_EQ (ch.duty, 0.125f);
}

TEST (PulseChannel, DisabledResetOrSilentEnvelopeGiveNoOutput)
{
    vesk::PulseChannel disabled (0);
    disabled.setSampleRate (44100.0);
    disabled.setFrequency (440.0f);
    disabled.noteOn();
    disabled.setEnabled (true); // enabling later does not revive the held note
    EXPECT_TRUE (render (disabled, 1000).silent);

    auto afterReset = playing (440.0f);
    // reset drops the frequency as well, so noteOn after it stays silent until setFrequency is
    // called again.
    afterReset.reset();
    afterReset.setEnabled (true);
    afterReset.noteOn();
    EXPECT_TRUE (render (afterReset, 1000).silent);
    afterReset.setFrequency (440.0f);
    EXPECT_GT (render (afterReset, 1000).peak, 0.9f);

    auto quiet = playing (440.0f);
    // An envelope volume of 0 must silence the output even while the note runs.
    quiet.envelope.volume = 0;
    EXPECT_TRUE (render (quiet, 1000).silent);
}

TEST (PulseChannel, NoteOffFadesOutWithinAFewMilliseconds)
{
    auto ch = playing (440.0f);
    render (ch, 2000);
    ch.noteOff();
    // 1000 samples at 44100 Hz last about 22.7 ms, so each of the 15 time constants is about 67
    // samples, or about 1.5 ms.
    render (ch, 1000); // about 15 time constants
    // The gate must reach exactly zero rather than only approach it, because silent requires every
    // sample to equal 0.
    EXPECT_TRUE (render (ch, 100).silent);
    EXPECT_EQ (ch.gate, 0.0f);
}

TEST (PulseChannel, NegatingSweepEndsPulseOneNoLaterThanPulseTwo)
{
    int halfFramesToMute[2] = {};
    for (int channel = 0; channel < 2; ++channel)
    {
        // At 600 Hz the timer starts at 185. One half frame with shift 3 subtracts 23 on pulse two
        // and 24 on pulse one, which gives 162 and 161.
        auto ch = playing (600.0f, channel);
        ch.sweep.enabled = true;
        ch.sweep.negate = true;
        ch.sweep.shift = 3;
        // With sweep period 0 the divider reloads to zero, so every half frame makes an
        // adjustment.
        ch.sweep.period = 0;
        int n = 0;
        // The cap of 1000 ends the loop if muting never comes.
        while (!ch.sweep.isMuting (ch.timerPeriod) && n < 1000)
        {
            ch.clockHalfFrame();
            ++n;
        }
        halfFramesToMute[channel] = n;
        EXPECT_LT (ch.timerPeriod, 8);
        ch.process();
        // Once the period mutes, the very next sample must already pull the gate below full.
        EXPECT_LT (ch.gate, 1.0f);
    }
    // Pulse one subtracts one more at each step, so it reaches the muting range no later than
    // pulse two.
    EXPECT_LE (halfFramesToMute[0], halfFramesToMute[1]);
    EXPECT_LT (halfFramesToMute[0], 1000);
}

TEST (PulseChannel, UnusableSampleRatesAreIgnored)
{
    for (double bad :
         {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        auto ch = playing (440.0f);
        // Each bad rate (zero, negative, NaN or infinite) is dropped. The channel keeps 44100 Hz
        // and the 440 Hz increment of 440/44100 ≈ 0.00998 cycles per sample.
        ch.setSampleRate (bad);
        EXPECT_EQ (ch.sampleRate, 44100.0);
        EXPECT_DOUBLE_EQ (ch.phaseIncrement, 440.0 / 44100.0);
        EXPECT_GT (render (ch, 1000).peak, 0.9f);
    }
}

} // namespace
