/*
 * Runs squareSample and the per-sample polyBlepSquare side by side over three rates, nine pitches
 * and six duties, advancing the phase the same way for both. Every one of 20000 samples must match
 * exactly.
 */
#include "engine/ChannelMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The cached flat runs must give exactly what evaluating every sample gives.
TEST (ChannelMath, SquareSampleMatchesThePerSampleEvaluation)
{
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        for (double hz : {27.5, 55.0, 110.0, 261.63, 440.0, 1234.5, 4186.0, 9999.0, 15000.0})
        {
            for (float duty : {0.0625f, 0.125f, 0.25f, 0.3125f, 0.5f, 0.75f})
            {
                const double increment = hz / sr;
                // Starts away from an edge. flatSamples and flatLevel are squareSample's cache:
                // they start empty and persist across calls.
                double phase = 0.37;
                int flatSamples = 0;
                float flatLevel = 0.0f;
                int mismatches = 0;
                for (int i = 0; i < 20000; ++i)
                {
                    const float expected = vesk::channelmath::polyBlepSquare (static_cast<float> (phase),
                                                                              static_cast<float> (increment), duty);
                    // squareSample takes double phase and increment while the reference gets float
                    // casts, yet the results must be equal, not just close.
                    const float got = vesk::channelmath::squareSample (phase, increment, duty, flatSamples, flatLevel);
                    mismatches += got == expected ? 0 : 1;
                    phase += increment;
                    // Wraps like an oscillator so the phase stays in [0, 1). The floor also covers
                    // increments above 1.
                    if (phase >= 1.0)
                        phase -= std::floor (phase);
                }
                EXPECT_EQ (mismatches, 0) << hz << " Hz at " << sr << ", duty " << duty;
            }
        }
    }
}

} // namespace
