/*
 * Tests the frequency glide. updateCoeff derives a per-sample coefficient from sampleRate and
 * time, and step moves current towards target by that fraction, returning whether current changed.
 * The tests set the fields directly, so updateCoeff has to be called after sampleRate and time are
 * set and before stepping. They pin the coefficient formula with its jump-to-target fallbacks, the
 * snapping near the target, and the arrival of long glides whose steps shrink below float
 * resolution.
 */
#include "engine/Portamento.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST (Portamento, CoefficientFollowsRateAndTime)
{
    struct Case
    {
        double sampleRate;
        float time;
        float coeff;
    };
    // The expected coefficient is 1 − exp(−1 / (rate × time)). For 44100 Hz and 0.1 s that is 1 −
    // exp(−1/4410) ≈ 0.000227. Zero time, zero rate and negative time each give 1, a jump straight
    // to the target.
    for (const auto& c : {Case{44100.0, 0.1f, 1.0f - std::exp (-1.0f / (44100.0f * 0.1f))}, Case{48000.0, 0.0f, 1.0f},
                          Case{0.0, 0.1f, 1.0f}, Case{48000.0, -1.0f, 1.0f}})
    {
        vesk::Portamento glide;
        glide.sampleRate = c.sampleRate;
        glide.time = c.time;
        glide.updateCoeff();
        EXPECT_FLOAT_EQ (glide.coeff, c.coeff) << c.sampleRate << " " << c.time;
    }
}

TEST (Portamento, StepsTowardsTargetAndSnapsWhenClose)
{
    vesk::Portamento glide;
    glide.coeff = 0.5f;
    glide.current = 100.0f;
    glide.target = 100.0005f;
    // A gap of 0.0005 counts as arrived: step reports no motion and leaves current as it is rather
    // than copying target.
    EXPECT_FALSE (glide.step());
    EXPECT_EQ (glide.current, 100.0f);

    glide.target = 200.0f;
    // With coeff 0.5, each step covers half the gap: from 100 towards 200 it lands on 150.
    EXPECT_TRUE (glide.step());
    EXPECT_FLOAT_EQ (glide.current, 150.0f);
    glide.target = 150.015f;
    // Half of a 0.015 gap would be 0.0075, yet current lands exactly on target. This step still
    // reports motion, and the next call reports none.
    EXPECT_TRUE (glide.step());
    EXPECT_EQ (glide.current, 150.015f);
    EXPECT_FALSE (glide.step());
}

TEST (Portamento, LongGlidesAtHighRatesArriveInsteadOfStalling)
{
    // Each step here is below half a float step at the end of the glide, so without arriving it
    // would stall several hertz short of the target.
    vesk::Portamento glide;
    glide.sampleRate = 192000.0;
    glide.time = 1.0f;
    // The coefficient 1 − exp(−1/192000) is about 5.2e-6. Near 523 Hz one float step is about
    // 6.1e-5, so a plain step would round away to nothing once the gap fell below about 6 Hz.
    glide.updateCoeff();
    glide.current = 261.6f;
    glide.target = 523.25f;
    int steps = 0;
    // The cap bounds the loop if step kept returning true, and reaching it fails the final check.
    while (glide.step() && steps < 10000000)
        ++steps;
    EXPECT_EQ (glide.current, glide.target);
    EXPECT_LT (steps, 10000000);
}

} // namespace
