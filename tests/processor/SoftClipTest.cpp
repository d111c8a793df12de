/*
 * Checks vesk::SoftClip against the double-precision std::tanh over a dense grid and a set of edge
 * inputs. Every output must stay within ±1 and equal vesk::SoftClip::tanh exactly, and NaN and
 * infinities must come out as 0.
 */
#include <gtest/gtest.h>

#include "processor/SoftClip.h"

#include <cmath>
#include <limits>
#include <vector>

TEST (SoftClip, FollowsTanhWithinAFewUlpsAndStaysInsideUnity)
{
    std::vector<float> xs;
    // Steps of 0.00037 over −30..30 give about 162,000 inputs.
    for (float x = -30.0f; x <= 30.0f; x += 0.00037f)
        xs.push_back (x);
    // Extra inputs: both signed zeros, a tiny value, pairs on either side of 0.0004 and 7.9, and
    // huge magnitudes.
    for (float x : {0.0f, -0.0f, 1.0e-30f, 0.0003999f, 0.0004f, 7.9f, 7.91f, 1.0e30f, -1.0e30f})
        xs.push_back (x);

    auto ys = xs;
    vesk::SoftClip::process (ys.data(), (int)ys.size());
    double worst = 0.0;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        worst = std::max (worst, std::abs ((double)ys[i] - std::tanh ((double)xs[i])));
        ASSERT_LE (std::abs (ys[i]), 1.0f) << xs[i];
        // The block routine must match the single-sample function bit for bit.
        ASSERT_EQ (ys[i], vesk::SoftClip::tanh (xs[i]));
    }
    EXPECT_LT (worst, 5.0e-7);
}

TEST (SoftClip, NonFiniteSamplesBecomeSilence)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    std::vector<float> v (bad, bad + 3);
    vesk::SoftClip::process (v.data(), 3);
    for (float s : v)
        EXPECT_EQ (s, 0.0f);
}
