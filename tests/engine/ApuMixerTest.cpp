/*
 * Tests ApuMixer and the curve tables from getMixerTables, which hold the pulse curve from index 0
 * and a second curve from tndOffset. mixIndividual turns each of its five inputs into a step index
 * on its curve and writes five outputs: the two pulse outputs are their table value times 4, the
 * other three times 2. The tests pin the index mapping, gains, saturation at the ends of the
 * tables and the handling of out-of-range and NaN inputs.
 */
#include "engine/ApuMixer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

float pulseTable (int n)
{
    return vesk::getMixerTables()[static_cast<std::size_t> (n)];
}

float tndTable (int n)
{
    return vesk::getMixerTables()[static_cast<std::size_t> (vesk::ApuMixer::tndOffset + n)];
}

TEST (ApuMixer, CurveTables)
{
    // Index 0 of each curve is silence; the other values pin points along each curve up to the
    // last pulse index, 30, and the last index of the second curve, 202.
    EXPECT_EQ (pulseTable (0), 0.0f);
    EXPECT_EQ (tndTable (0), 0.0f);
    EXPECT_NEAR (pulseTable (15), 0.148816f, 1e-6f);
    EXPECT_NEAR (pulseTable (30), 0.257513f, 1e-6f);
    EXPECT_NEAR (tndTable (30), 0.179666f, 1e-6f);
    EXPECT_NEAR (tndTable (45), 0.255477f, 1e-6f);
    EXPECT_NEAR (tndTable (127), 0.561346f, 1e-6f);
    EXPECT_NEAR (tndTable (202), 0.742468f, 1e-6f);
}

TEST (ApuMixer, FullScaleAndIdleLevels)
{
    vesk::ApuMixer mixer;
    float out[5] = {};
    // Inputs of 1 give the top step of every voice; the DPCM output is its level 127 times 2.
    mixer.mixIndividual (1.0f, 1.0f, 1.0f, 1.0f, 1.0f, out);
    EXPECT_NEAR (out[0], 0.595f, 1e-3f);
    EXPECT_NEAR (out[1], 0.595f, 1e-3f);
    EXPECT_NEAR (out[2], 0.511f, 1e-3f);
    EXPECT_NEAR (out[3], 0.359f, 1e-3f);
    EXPECT_NEAR (out[4], 1.123f, 1e-3f);

    // Silent bipolar voices sit at level 7 of their curve; the DPCM at its held level 64.
    mixer.mixIndividual (0.0f, 0.0f, 0.0f, 0.0f, 64.0f / 63.5f - 1.0f, out);
    // A bipolar 0 maps to 7.5 of 15 and rounds down to 7; the third input's step counts three
    // times, so 7 gives index 21, and the fourth input is unipolar, so 0 is silence.
    EXPECT_FLOAT_EQ (out[0], pulseTable (7) * 4.0f);
    EXPECT_FLOAT_EQ (out[2], tndTable (21) * 2.0f);
    EXPECT_EQ (out[3], 0.0f);
    EXPECT_FLOAT_EQ (out[4], tndTable (64) * 2.0f);
}

TEST (ApuMixer, GainsScaleTheIndexAndSaturate)
{
    struct Case
    {
        float gain;
        float input;
        int pulseIndex;
        int tndDpcmIndex;
    };
    // The DPCM input 1 is level 127.
    for (const auto& c :
         {Case{0.0f, 1.0f, 0, 0}, Case{0.5f, 1.0f, 7, 63}, Case{2.0f, 1.0f, 30, 202}, Case{3.0f, 1.0f, 30, 202}})
    {
        // Gain scales the step before lookup and the result rounds down: 0.5 turns pulse 15 into 7
        // and DPCM 127 into 63; 2 gives 30 and 254, held at 202, and 3 gives 45, held at 30.
        vesk::ApuMixer mixer;
        mixer.pulse1Gain = c.gain;
        mixer.dpcmGain = c.gain;
        float out[5] = {};
        mixer.mixIndividual (c.input, 0.0f, 0.0f, 0.0f, c.input, out);
        EXPECT_FLOAT_EQ (out[0], pulseTable (c.pulseIndex) * 4.0f) << "gain " << c.gain;
        EXPECT_FLOAT_EQ (out[4], tndTable (c.tndDpcmIndex) * 2.0f) << "gain " << c.gain;
    }
}

TEST (ApuMixer, LevelsJustBelowAStepStillReachIt)
{
    // Single-precision gates settle just below 1; every step must keep its own level.
    vesk::ApuMixer mixer;
    // Each volume v passes through float steps that end a hair below v/15 and must still land on
    // step v, not v-1; the fourth input's step counts twice, so its index is 2v.
    for (int v = 0; v <= 15; ++v)
    {
        const float nearlyOne = 0.99998f;
        const float pulse = static_cast<float> (v) / 15.0f * nearlyOne;
        const float bipolar = pulse * 2.0f - 1.0f;
        float out[5] = {};
        mixer.mixIndividual (bipolar, bipolar, bipolar, pulse, 0.0f, out);
        EXPECT_FLOAT_EQ (out[0], pulseTable (v) * 4.0f) << "volume " << v;
        EXPECT_FLOAT_EQ (out[2], tndTable (3 * v) * 2.0f) << "volume " << v;
        EXPECT_FLOAT_EQ (out[3], tndTable (2 * v) * 2.0f) << "volume " << v;
    }
}

TEST (ApuMixer, OutOfRangeAndNanInputsStayInTheTables)
{
    vesk::ApuMixer mixer;
    float out[5] = {};
    const float nan = std::nanf ("");
    // NaN counts as silence, 5 and -9 clamp to the top and bottom pulse steps, and a DPCM input of
    // 40 clamps to level 127.
    mixer.mixIndividual (nan, 5.0f, -9.0f, nan, 40.0f, out);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_FLOAT_EQ (out[1], pulseTable (15) * 4.0f);
    EXPECT_EQ (out[2], 0.0f);
    EXPECT_EQ (out[3], 0.0f);
    EXPECT_FLOAT_EQ (out[4], tndTable (127) * 2.0f);
}

} // namespace
