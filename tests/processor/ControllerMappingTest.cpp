/*
 * Checks what MIDI controllers do to the parameter tree once a harness block has rendered them. It
 * covers learning a controller number into a user slot, the fixed map, and user slots overriding
 * that map, with the lowest slot that has a target winning. It also covers integer scaling, a
 * per-block cap on queued changes, and a target reaching the engine. Whole-tree snapshots show
 * that nothing else moved.
 */
#include <gtest/gtest.h>

#include "processor/ProcessorHarness.h"

namespace
{
struct CcFixture : ::testing::Test
{
    ProcessorHarness h;

    // Sends a controller through the audio path; the block applies it at its end.
    void sendAndDrain (int cc, int value)
    {
        h.controller (cc, value);
        h.render();
    }

    // A copy of the full state, so an equivalence check catches any parameter a controller moved,
    // not only the one under test.
    juce::ValueTree snapshot() { return h->apvts.copyState(); }
};
} // namespace

TEST_F (CcFixture, LearnTakesTheNextControllerOnlyAndChangesNothingElse)
{
    const auto before = snapshot();
    // Slot index 1 arms the second user slot, the one stored in userCC2Num.
    h->midiLearnSlot = 1;
    sendAndDrain (20, 99);
    EXPECT_EQ (h.get ("userCC2Num"), 20.0f);
    EXPECT_EQ (h->midiLearnSlot.load(), -1);

    auto after = snapshot();
    // Resetting the learned number to 0, its default, must leave a tree equal to the first
    // snapshot.
    after.getChildWithProperty ("id", "userCC2Num").setProperty ("value", 0.0f, nullptr);
    EXPECT_TRUE (after.isEquivalentTo (before)) << "only the learning slot's number changes";

    // The next controller is mapped normally: 74 sets the cutoff.
    sendAndDrain (74, 0);
    // Value 0 lands on the 20 Hz bottom of the cutoff range, and the slot stays at 20 because
    // learning has ended.
    EXPECT_NEAR (h.get ("fltCutoff"), 20.0f, 0.1f);
    EXPECT_EQ (h.get ("userCC2Num"), 20.0f);
}

TEST_F (CcFixture, FixedControllersMapToTheirTargets)
{
    struct Case
    {
        int cc, value;
        const char* id;
        float expected, tolerance;
    };
    // Value 0 maps to the start of a range and 127 to its end; for example, resonance at 127
    // reaches its 5.0 maximum.
    for (const auto& c : {Case{74, 0, "fltCutoff", 20.0f, 0.1f}, Case{74, 127, "fltCutoff", 20000.0f, 1.0f},
                          Case{71, 127, "fltResonance", 5.0f, 0.01f}, Case{11, 127, "masterVolume", 1.0f, 0.01f},
                          Case{91, 0, "rvMix", 0.0f, 0.01f}, Case{93, 127, "chMix", 1.0f, 0.01f}})
    {
        sendAndDrain (c.cc, c.value);
        EXPECT_NEAR (h.get (c.id), c.expected, c.tolerance) << "cc " << c.cc << " = " << c.value;
    }
}

TEST_F (CcFixture, UserSlotsOverrideFixedMappingAndLowerSlotWins)
{
    // Three slots share controller 74, which also has a fixed mapping to cutoff.
    h.set ("userCC1Num", 74.0f);
    h.set ("userCC1Target", 0.0f); // none: does not block the later slots
    h.set ("userCC2Num", 74.0f);
    h.set ("userCC2Target", 11.0f); // rvMix
    h.set ("userCC3Num", 74.0f);
    h.set ("userCC3Target", 10.0f); // dlMix
    const float cutoff = h.get ("fltCutoff");
    const float delayMix = h.get ("dlMix");

    // Slot 2 is the first slot with a target, so only Reverb Mix moves; slot 3 and the fixed
    // cutoff mapping are skipped.
    sendAndDrain (74, 127);
    EXPECT_NEAR (h.get ("rvMix"), 1.0f, 0.01f);
    EXPECT_EQ (h.get ("fltCutoff"), cutoff);
    EXPECT_EQ (h.get ("dlMix"), delayMix);
}

TEST_F (CcFixture, ChannelVolumeTargetQueuesScaledPlainValue)
{
    h.set ("userCC4Num", 30.0f);
    h.set ("userCC4Target", 2.0f); // p1Volume
    sendAndDrain (30, 64);
    // Target 2 is Pulse 1 Volume, which runs 0 to 15: 15 * 64 / 127 = 7.56 is stored rounded to 8.
    EXPECT_EQ (h.get ("p1Volume"), std::round (15.0f * 64.0f / 127.0f));
}

TEST_F (CcFixture, ModWheelOnlyMovesTheWheel)
{
    const auto before = snapshot();
    h.controller (1, 127);
    h.render();
    EXPECT_FLOAT_EQ (Access::modWheel (*h), 1.0f);
    EXPECT_TRUE (snapshot().isEquivalentTo (before));

    h.controller (2, 127); // unmapped
    h.render();
    EXPECT_TRUE (snapshot().isEquivalentTo (before));
}

TEST_F (CcFixture, FullQueueKeepsTheFirst63Changes)
{
    h.set ("userCC1Num", 40.0f);
    h.set ("userCC1Target", 2.0f); // p1Volume, plain 0..15
    // Values 1..15 repeat; a lost change would show as the wrong final value.
    for (int i = 0; i < 100; ++i)
        h.controller (40, i < 63 ? 127 : 0, 1, i);
    // One render takes all 100 events: 63 at 127 (plain 15), then 37 at 0. The result stays 15
    // only if every change after the 63rd is dropped.
    h.render();
    EXPECT_EQ (h.get ("p1Volume"), 15.0f) << "changes after the 63rd are dropped";

    sendAndDrain (40, 0);
    EXPECT_EQ (h.get ("p1Volume"), 0.0f) << "the queue works again after the block";
}

TEST_F (CcFixture, ControllerTargetReachesTheSoundThroughTheQueue)
{
    h.set ("userCC1Num", 21.0f);
    h.set ("userCC1Target", 1.0f); // masterVolume
    sendAndDrain (21, 0);
    EXPECT_EQ (h.get ("masterVolume"), 0.0f);
    // A second block lets the queued master volume reach the Classic engine's own level.
    h.render();
    EXPECT_EQ (Access::classicVolume (*h), 0.0f);
}
