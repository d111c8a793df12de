/*
 * Checks the envelope's decay timing, looping wrap and constant-volume output by clocking it
 * directly; every test builds it with decaying(), which selects decay mode and calls start() so
 * the next clock loads level 15.
 */
#include "engine/EnvelopeGenerator.h"

#include <gtest/gtest.h>

namespace
{

vesk::EnvelopeGenerator decaying (uint8_t volume, bool loop)
{
    vesk::EnvelopeGenerator env;
    env.constantVolume = false;
    env.volume = volume;
    env.loop = loop;
    env.start();
    return env;
}

TEST (EnvelopeGenerator, DecayFromFifteenReachesZeroAfterSixteenClocksPerStepAndStays)
{
    // With volume 15, 240 clocks keep the output above zero and the 241st reaches zero, since the
    // first clock only loads 15.
    auto env = decaying (15, false);
    for (int i = 0; i < 15 * 16; ++i)
    {
        env.clock();
        ASSERT_GT (env.output(), 0) << "clock " << i;
    }
    env.clock();
    EXPECT_EQ (env.output(), 0);
    for (int i = 0; i < 100; ++i)
        env.clock();
    EXPECT_EQ (env.output(), 0);
}

TEST (EnvelopeGenerator, LoopWrapsBackToFifteenAndRepeats)
{
    // Volume 0 makes every clock step the level down by one.
    auto env = decaying (0, true);
    env.clock(); // start: level 15
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        EXPECT_EQ (env.output(), 15);
        for (int level = 14; level >= 0; --level)
        {
            env.clock();
            EXPECT_EQ (env.output(), level);
        }
        // After level 0, this clock wraps back to 15 because loop is set.
        env.clock();
    }
}

TEST (EnvelopeGenerator, ConstantVolumeIgnoresDecayAndResetKeepsSettings)
{
    auto env = decaying (9, true);
    for (int i = 0; i < 37; ++i)
        env.clock();
    // The output now reads volume, not the decay level left by the 37 clocks.
    env.constantVolume = true;
    EXPECT_EQ (env.output(), 9);

    // Reset clears only the running state; the settings survive it.
    env.reset();
    EXPECT_FALSE (env.startFlag);
    EXPECT_EQ (env.decayLevel, 0);
    EXPECT_EQ (env.divider, 0);
    EXPECT_TRUE (env.constantVolume);
    EXPECT_TRUE (env.loop);
    EXPECT_EQ (env.volume, 9);
}

} // namespace
