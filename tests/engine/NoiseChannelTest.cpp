/*
 * Tests the noise channel by clocking its shift register once per sample and reading each output
 * sample as a bit. The helper playing builds an enabled channel with a started note in long or
 * short mode, and sets phaseIncrement last so that each process call is one register clock.
 * firstBits turns process calls into a bit string. The tests pin the first bits and the register
 * period of both modes, check that noteOn restarts the sequence, check how period indices map to
 * register clocks per sample for NTSC and PAL, and check that the envelope both fades and scales
 * the unipolar output.
 */
#include "engine/NoiseChannel.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

vesk::NoiseChannel playing (bool shortMode)
{
    vesk::NoiseChannel n;
    n.setSampleRate (44100.0);
    n.setEnabled (true);
    n.shortMode = shortMode;
    n.noteOn();
    n.phaseIncrement = 1.0; // one register clock per sample
    return n;
}

std::string firstBits (vesk::NoiseChannel& n, int count)
{
    std::string bits;
    // Any output above a tiny threshold reads as 1, so the string follows the register's output
    // bit at whatever nonzero level the envelope gives.
    for (int i = 0; i < count; ++i)
        bits += n.process() > 1e-20f ? '1' : '0';
    return bits;
}

TEST (NoiseChannel, FirstOutputBitsOfBothModes)
{
    auto longMode = playing (false);
    EXPECT_EQ (firstBits (longMode, 48), "011111111111111011111111111110011111111111101011");
    auto shortMode = playing (true);
    EXPECT_EQ (firstBits (shortMode, 48), "011111111111111011111111011111011011111111011011");
}

TEST (NoiseChannel, RegisterPeriods)
{
    for (const auto& [shortMode, expected] : {std::pair{false, 32767}, std::pair{true, 93}})
    {
        auto n = playing (shortMode);
        int clocks = 0;
        // Stops once the register reads 1 again. The 40000 cap, above the longer expected period,
        // ends the loop if the register never gets back to 1.
        do
        {
            n.process();
            ++clocks;
        } while (n.shiftRegister != 1 && clocks < 40000);
        EXPECT_EQ (clocks, expected) << (shortMode ? "short" : "long");
    }
}

TEST (NoiseChannel, EachNoteRestartsTheSameSequence)
{
    auto n = playing (false);
    const auto first = firstBits (n, 300);
    n.noteOn();
    // A second noteOn, 300 clocks into the sequence, must start the register over so that the next
    // 300 bits repeat the first ones.
    EXPECT_EQ (firstBits (n, 300), first);
}

TEST (NoiseChannel, PeriodIndexIsClampedAndFollowsTheRegion)
{
    struct Case
    {
        int index;
        bool ntsc;
        double clocksPerSample;
    };
    // Each expected value is CPU clock ÷ period in cycles ÷ 44100, the default rate, since no rate
    // is set. Index -1 must clamp to 0 and index 16 to 15.
    const Case cases[] = {
        {0, true, 1789772.5 / 4 / 44100},     {-1, true, 1789772.5 / 4 / 44100},
        {15, true, 1789772.5 / 4068 / 44100}, {16, true, 1789772.5 / 4068 / 44100},
        {8, false, 1662607.0 / 188 / 44100},  {15, false, 1662607.0 / 3778 / 44100},
    };
    for (const auto& c : cases)
    {
        vesk::NoiseChannel n;
        n.setPeriodIndex (c.index, c.ntsc);
        EXPECT_DOUBLE_EQ (n.phaseIncrement, c.clocksPerSample) << c.index << (c.ntsc ? " NTSC" : " PAL");
    }
    vesk::NoiseChannel n;
    n.setPeriodIndex (0, true);
    // Worked check: 1789772.5 / 4 / 44100 is about 10.146 register clocks per sample.
    EXPECT_NEAR (n.phaseIncrement, 10.15, 0.01);
}

TEST (NoiseChannel, DecayingEnvelopeFadesTheHeldNoteOut)
{
    auto n = playing (false);
    n.setPeriodIndex (4, true);
    n.envelope.constantVolume = false;
    n.envelope.loop = false;
    n.envelope.volume = 0;
    // Sixteen quarter frames in all must bring the non-looping decay to zero. noteActive staying
    // true afterwards shows that the silence comes from the envelope and not from the note ending.
    n.clockQuarterFrame();
    for (int q = 0; q < 15; ++q)
        n.clockQuarterFrame();
    EXPECT_EQ (n.envelope.output(), 0);
    for (int i = 0; i < 200; ++i)
        EXPECT_LT (n.process(), 1e-20f);
    EXPECT_TRUE (n.noteActive);
}

TEST (NoiseChannel, OutputIsUnipolarAndScaledByTheEnvelope)
{
    auto n = playing (false);
    n.setPeriodIndex (3, true);
    n.envelope.volume = 6;
    float peak = 0.0f;
    for (int i = 0; i < 5000; ++i)
    {
        const float v = n.process();
        ASSERT_GE (v, 0.0f);
        peak = std::max (peak, v);
    }
    // The largest sample must be volume 6 out of a maximum of 15, which is 0.4. With the
    // nonnegative check above, a 1 bit yields volume/15 and a 0 bit yields 0.
    EXPECT_NEAR (peak, 6.0f / 15.0f, 1e-4f);
}

} // namespace
