/*
 * Tests a sawtooth channel built on an accumulator that is stepped fourteen times per cycle, with
 * the output taken from the accumulator's top five bits. A helper forces one step per sample so
 * that a whole cycle can be traced value by value. Other tests check rate zero, the reset at each
 * note-on, and the output scale.
 */
#include "engine/Vrc6SawChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

// The accumulator after each of the 14 steps of one cycle, starting from a note-on.
std::vector<int> oneCycle (uint8_t rate)
{
    vesk::Vrc6SawChannel saw;
    saw.rate = rate;
    saw.noteOn (440.0f);
    // The 1e-9 excess lets fourteen increments of 1/14 reach a full cycle despite rounding.
    saw.phaseIncrement = 1.0 / 14.0 + 1e-9; // one accumulator step per sample
    std::vector<int> values;
    for (int i = 0; i < 14; ++i)
    {
        saw.process();
        values.push_back (saw.accumulator);
    }
    return values;
}

TEST (Vrc6SawChannel, AccumulatorCycle)
{
    // The rate is added on odd steps and held on even ones. After six additions (6 × 42 = 252) the
    // accumulator holds through step 13, and it clears on step 14.
    EXPECT_EQ (oneCycle (42), (std::vector<int>{42, 42, 84, 84, 126, 126, 168, 168, 210, 210, 252, 252, 252, 0}));
    // 43 wraps after its sixth addition: 258 becomes 2.
    EXPECT_EQ (oneCycle (43), (std::vector<int>{43, 43, 86, 86, 129, 129, 172, 172, 215, 215, 2, 2, 2, 0}));
}

TEST (Vrc6SawChannel, RateZeroIsTheConstantBottom)
{
    vesk::Vrc6SawChannel saw;
    saw.rate = 0;
    saw.noteOn (220.0f);
    for (int i = 0; i < 5000; ++i)
        saw.process();
    // With nothing added, the accumulator stays at 0; its top bits are 0, and 0 / 15.5 - 1 gives
    // -1.
    EXPECT_NEAR (saw.process(), -1.0f, 1e-4f);
}

TEST (Vrc6SawChannel, EveryNoteStartsAtTheBottomOfTheCycle)
{
    vesk::Vrc6SawChannel saw;
    saw.noteOn (220.0f);
    for (int i = 0; i < 77; ++i)
        saw.process();
    EXPECT_NE (saw.accumulator, 0);
    saw.noteOn (330.0f);
    // A new note clears both the accumulator and the step counter, wherever the last note had
    // reached.
    EXPECT_EQ (saw.accumulator, 0);
    EXPECT_EQ (saw.step, 0);
}

TEST (Vrc6SawChannel, OutputMapsTheTopFiveBitsOntoMinusOneToPlusOne)
{
    vesk::Vrc6SawChannel saw;
    saw.setSampleRate (0.0); // ignored
    EXPECT_EQ (saw.sampleRate, 44100.0);
    saw.noteOn (100.0f);
    float hi = -2.0f;
    for (int i = 0; i < 20000; ++i)
        hi = std::max (hi, saw.process());
    // The expected peak comes from accumulator 252, whose top five bits are 31, and 31 / 15.5 - 1
    // = +1. So the scale spans exactly -1 to +1.
    EXPECT_NEAR (hi, (252 >> 3) / 15.5f - 1.0f, 1e-4f);
}

} // namespace
