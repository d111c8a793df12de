/*
 * Drives the processor through ProcessorHarness in 1 ms blocks to check the step sequencer. It
 * covers volume, pitch and duty lanes, one-shot against looping playback, the Modern gate,
 * tempo-synced step timing and the generation counter that guards published step data. The fixture
 * enables the sequencer at rate 8 in Split MIDI mode with VRC6 on. setChannel publishes a full
 * eight-channel array with only one channel set, so every publish clears the others. Results are
 * read from internal state through Access rather than from audio.
 */
#include <gtest/gtest.h>

#include "processor/ProcessorHarness.h"
#include "processor/StepDataWriteWindow.h"

namespace
{
vesk::StepSequenceData lane (std::initializer_list<int> vol, std::initializer_list<int> pitch,
                             std::initializer_list<int> duty, bool loop)
{
    vesk::StepSequenceData d;
    // Copies the values into the front of the 64-entry array and returns their count, which
    // becomes the lane's length; all three loop flags take the same value.
    auto fill = [] (std::array<int, 64>& target, std::initializer_list<int> values)
    {
        int i = 0;
        for (int v : values)
            target[(size_t)i++] = v;
        return i;
    };
    d.numVol = fill (d.vol, vol);
    d.numPitch = fill (d.pitch, pitch);
    d.numDuty = fill (d.duty, duty);
    d.volLoop = d.pitchLoop = d.dutyLoop = loop;
    return d;
}

struct SeqFixture : ::testing::Test
{
    // 48 samples at 48000 Hz is 1 ms, so renderMs(n) renders n blocks.
    ProcessorHarness h{48000.0, 48}; // 1 ms blocks

    SeqFixture()
    {
        h.set ("seqEnabled", 1.0f);
        // The timing checks below read mid-step at 60 ms and then every 125 ms, which is eight
        // steps a second.
        h.set ("seqRate", 8.0f);
        h.set ("midiMode", 0.0f); // Split: channel 1 pulse 1, 3 triangle, 5 VRC6 pulse 1
        h.set ("vrc6Enabled", 1.0f);
    }

    void setChannel (int ch, const vesk::StepSequenceData& d)
    {
        // Value-initialised, so the publish resets every channel except ch.
        std::array<vesk::StepSequenceData, 8> steps{};
        steps[(size_t)ch] = d;
        h->publishStepData (steps);
    }

    void renderMs (int ms)
    {
        for (int i = 0; i < ms; ++i)
            h.render();
    }

    float target (int ch) { return Access::stepGainTarget (*h)[(size_t)ch]; }
    float stepPitch (int ch) { return Access::classicVoices (*h).stepPitch[ch]; }
};
} // namespace

TEST_F (SeqFixture, OneShotVolumeLaneStepsOnPulseButNotOnTriangle)
{
    // Pulse 1 is at index 0. At 60 ms the first step of 15 gives gain 1, one step later 8 gives
    // 8/15, and then 0 gives 0.
    setChannel (0, lane ({15, 8, 0}, {}, {}, false));
    h.noteOn (60, 1);
    renderMs (60);
    EXPECT_EQ (target (0), 1.0f);
    renderMs (125);
    EXPECT_FLOAT_EQ (target (0), 8.0f / 15.0f);
    renderMs (125);
    EXPECT_EQ (target (0), 0.0f);
    renderMs (300);
    EXPECT_EQ (target (0), 0.0f) << "the last step stays for the rest of the note";
    // Index 2 is the last of the three steps, and a one-shot lane stays there.
    EXPECT_EQ (h->seqCurrentStep[0].load(), 2);

    // This publish also clears channel 0. The same lane on the triangle leaves its gain target at
    // 1.
    setChannel (2, lane ({15, 8, 0}, {}, {}, false));
    h.noteOn (60, 3);
    renderMs (300);
    EXPECT_EQ (target (2), 1.0f);
}

TEST_F (SeqFixture, LoopingPitchLaneAlternatesAndClearsOnRelease)
{
    setChannel (0, lane ({}, {0, 12}, {}, true));
    h.noteOn (60, 1);
    renderMs (60);
    EXPECT_EQ (stepPitch (0), 0.0f);
    renderMs (125);
    EXPECT_EQ (stepPitch (0), 12.0f);
    renderMs (125);
    EXPECT_EQ (stepPitch (0), 0.0f);
    renderMs (125);
    EXPECT_EQ (stepPitch (0), 12.0f);

    h.noteOff (60, 1);
    renderMs (1);
    // Releasing the note drops the step offset within one block.
    EXPECT_EQ (stepPitch (0), 0.0f);

    h.noteOn (67, 1);
    renderMs (1);
    EXPECT_EQ (stepPitch (0), 0.0f) << "the next note starts at its own pitch";
}

TEST_F (SeqFixture, OneShotPitchStepReturnsToTheNoteWhileHeld)
{
    setChannel (0, lane ({}, {7}, {}, false));
    h.noteOn (60, 1);
    renderMs (60);
    EXPECT_EQ (stepPitch (0), 7.0f);
    renderMs (125);
    EXPECT_EQ (stepPitch (0), 0.0f);
    // The held note is unchanged while the one-shot pitch step returns to 0.
    EXPECT_EQ (Access::classicVoices (*h).slotNote[0], 60);
}

TEST_F (SeqFixture, DutyLaneSetsChannelDutiesAndModernWaveform)
{
    setChannel (5, lane ({}, {}, {3}, false));
    h.noteOn (60, 5);
    renderMs (10);
    auto& vrc6 = Access::apu (*h).vrc6Pulse1;
    // Duty step 3 on the VRC6 pulse is (3 + 1) / 16 = 0.25.
    const float expected = 4.0f * 0.0625f;
    // The new value may sit in duty or in pendingDuty at this point, so either one passes.
    EXPECT_TRUE (vrc6.duty == expected || vrc6.pendingDuty == expected);

    setChannel (0, lane ({}, {}, {3}, false));
    h.noteOn (62, 1);
    renderMs (10);
    auto& pulse = Access::apu (*h).pulse1;
    // The same step 3 on the 2A03 pulse gives 0.75.
    EXPECT_TRUE (pulse.duty == 0.75f || pulse.pendingDuty == 0.75f);

    // After switching to Modern and rendering 2 ms, the duty lane's step 3 selects Pulse12 as
    // waveform A.
    h.set ("engineMode", 1.0f);
    renderMs (2);
    h.noteOn (62, 1);
    renderMs (10);
    EXPECT_EQ (Access::modernEngine (*h).waveformA, vesk::Pulse12);
}

TEST_F (SeqFixture, ModernGateClosesOnlyWithTheLastKey)
{
    h.set ("engineMode", 1.0f);
    setChannel (0, lane ({15, 8}, {}, {}, true));
    renderMs (2);
    // With two keys held, the gate must stay open until both are released.
    h.noteOn (60);
    h.noteOn (64);
    renderMs (5);
    EXPECT_TRUE (Access::seqPlayback (*h)[0].gate);
    h.noteOff (60);
    renderMs (5);
    EXPECT_TRUE (Access::seqPlayback (*h)[0].gate);
    h.noteOff (64);
    renderMs (5);
    EXPECT_FALSE (Access::seqPlayback (*h)[0].gate);
}

TEST_F (SeqFixture, SyncedStepCarriesTheFractionalSample)
{
    // One-sample blocks at 44100 Hz, so each render is one sample and each step change is located
    // to the sample.
    ProcessorHarness g (44100.0, 1);
    FixedTempoPlayHead head (120.0);
    g->setPlayHead (&head);
    g.set ("seqEnabled", 1.0f);
    g.set ("seqSyncEnabled", 1.0f);
    g.set ("seqSyncDiv", 4.0f); // 1/16: 8 steps per second, 5512.5 samples each
    std::array<vesk::StepSequenceData, 8> steps{};
    // Sixty-four looping default steps, so the step index keeps advancing through the whole
    // second.
    steps[0].numVol = 64;
    steps[0].volLoop = true;
    g->publishStepData (steps);
    g.noteOn (60);

    std::vector<int> changes;
    int last = 0;
    for (int n = 0; n < 44100; ++n)
    {
        g.render();
        const int step = g->seqCurrentStep[0].load();
        if (step != last)
            changes.push_back (n);
        last = step;
    }
    ASSERT_GE (changes.size(), 4u);
    // A single step can only last a whole number of samples. Two consecutive steps therefore sum
    // to exactly 11025 only if the half sample is carried from one step to the next.
    EXPECT_EQ (changes[1] - changes[0] + changes[2] - changes[1], 11025) << "two steps take 11025 samples";
    // Detaches the play head before the local head object goes out of scope.
    g->setPlayHead (nullptr);
}

TEST_F (SeqFixture, OddCounterKeepsThePreviousSnapshot)
{
    setChannel (0, lane ({5}, {}, {}, false));
    renderMs (1);
    // One block is enough for the audio side to take the published value 5.
    ASSERT_EQ (Access::audioStepData (*h)[0].vol[0], 5);

    h->stepSeqGeneration.fetch_add (1); // a writer is at work
    // Written straight into stepData while the counter is odd.
    h->stepData[0].vol[0] = 9;
    renderMs (3);
    // While the counter is odd, the audio side keeps its earlier copy.
    EXPECT_EQ (Access::audioStepData (*h)[0].vol[0], 5);
    // The counter is even again, so the next block takes the new value 9.
    h->stepSeqGeneration.fetch_add (1);
    renderMs (1);
    EXPECT_EQ (Access::audioStepData (*h)[0].vol[0], 9);
}
