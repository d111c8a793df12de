/*
 * Checks the processor's members just after construction and at the points where they are handed
 * over. The drum samples are shared across instances while parameters are not, and both A/B slots
 * start at the defaults. It also checks that copyToOther makes separate copies and that the note
 * callbacks restart sequencer playback only on their own channel. The step-data write window must
 * bracket a writer with the mutex and an odd counter, and a program change must set everything
 * that follows from the chosen preset.
 */
#include <gtest/gtest.h>

#include "engine/DpcmSamples.h"
#include "processor/ProcessorHarness.h"
#include "processor/StepDataWriteWindow.h"

TEST (ProcessorMembers, TwoInstancesShareTheDrumsButNothingElse)
{
    BrennikProcessor a, b;
    // The same address from two instances and from the free function shows one shared sample
    // store, not a copy per instance.
    EXPECT_EQ (&a.dpcmSampleManager.getSample (1), &b.dpcmSampleManager.getSample (1));
    EXPECT_EQ (&a.dpcmSampleManager.getSample (1), &vesk::getDpcmSample (1));
    // Only a is changed; b keeps its default, so the two raw values differ.
    a.apvts.getParameter ("masterVolume")->setValueNotifyingHost (0.1f);
    EXPECT_NE (b.apvts.getRawParameterValue ("masterVolume")->load(),
               a.apvts.getRawParameterValue ("masterVolume")->load());
}

TEST (ProcessorMembers, AfterConstructionBothSlotsHoldTheDefaultsAndAIsShown)
{
    BrennikProcessor p;
    EXPECT_TRUE (p.abCompare.showingA);
    EXPECT_TRUE (p.abCompare.stateA.isEquivalentTo (p.apvts.copyState()));
    EXPECT_TRUE (p.abCompare.stateB.isEquivalentTo (p.apvts.copyState()));
    const vesk::StepSequenceData defaults;
    for (size_t ch = 0; ch < 8; ++ch)
    {
        EXPECT_EQ (p.abCompare.stepsA[ch], defaults);
        EXPECT_EQ (p.abCompare.stepsB[ch], defaults);
        EXPECT_EQ (p.stepData[ch], defaults);
    }
    // The generation counter starts at 0, an even value, the same parity the write window leaves
    // once a write has ended.
    EXPECT_EQ (p.midiLearnSlot.load(), -1);
    EXPECT_FALSE (p.resetRequested.load());
    EXPECT_EQ (p.stepSeqGeneration.load(), 0);
}

TEST (ProcessorMembers, CopyToOtherGivesEachSlotItsOwnCopy)
{
    ProcessorHarness h;
    auto& ab = h->abCompare;
    h.set ("masterVolume", 0.25f);
    h->stepData[2].numVol = 5;
    // Slot A is shown, so the live parameters and step data go into slot B.
    ab.copyToOther (h->apvts, h->stepData.data());
    EXPECT_TRUE (ab.stateA.isEquivalentTo (ab.stateB));
    EXPECT_EQ (ab.stepsB[2].numVol, 5);

    // JUCE ValueTree copies share one underlying object, so this edit would also show in stateA
    // unless copyToOther made a deep copy.
    ab.stateB.getChildWithProperty ("id", "masterVolume").setProperty ("value", 0.9f, nullptr);
    EXPECT_FALSE (ab.stateA.isEquivalentTo (ab.stateB)) << "editing one slot leaves the other untouched";
}

TEST (ProcessorMembers, NoteCallbacksRestartOnlyTheirChannels)
{
    ProcessorHarness h;
    auto& seq = Access::seqPlayback (*h);
    // Every channel starts at position 3 with restart cleared, so a 0 or a set restart later shows
    // which channel a callback touched.
    for (auto& s : seq)
    {
        s.volPos = 3;
        s.restart = false;
    }

    auto& classic = Access::classicVoices (*h);
    classic.noteCallback (classic.noteUserData, 8, true);
    // Channels 8 and -1 lie outside 0..7, and neither call moves any position.
    classic.noteCallback (classic.noteUserData, -1, true);
    for (const auto& s : seq)
        EXPECT_EQ (s.volPos, 3);

    auto& modern = Access::modernVoices (*h);
    // The modern callback takes no channel and drives channel 0 only; channel 1 keeps its 3.
    modern.noteCallback (modern.noteUserData, true);
    EXPECT_EQ (seq[0].volPos, 0);
    EXPECT_TRUE (seq[0].gate && seq[0].restart);
    EXPECT_EQ (seq[1].volPos, 3);
    modern.noteCallback (modern.noteUserData, false);
    EXPECT_FALSE (seq[0].gate);

    classic.noteCallback (classic.noteUserData, 4, true);
    EXPECT_EQ (seq[4].volPos, 0);
    classic.noteCallback (classic.noteUserData, 4, false);
    EXPECT_FALSE (seq[4].gate);
    // A note-off only drops the gate; the position stays where the note-on put it.
    EXPECT_EQ (seq[4].volPos, 0);
}

TEST (ProcessorMembers, WriteWindowHoldsTheCounterOddAndExcludesOtherWriters)
{
    std::mutex lock;
    std::atomic<int> generation{0};
    {
        // While the window is open it holds the mutex and the counter is odd (0 to 1). Closing it
        // makes the counter even again (2) and releases the lock.
        vesk::StepDataWriteWindow window (lock, generation);
        EXPECT_EQ (generation.load(), 1);
        EXPECT_FALSE (lock.try_lock());
    }
    EXPECT_EQ (generation.load(), 2);
    EXPECT_TRUE (lock.try_lock());
    lock.unlock();
}

// A program change applies the preset, publishes its step data, resets both A/B slots to it and
// asks the engines to reset at the next block; a value that is not finite becomes the default.
TEST (ProcessorMembers, ProgramChangePublishesStepDataAndRequestsAReset)
{
    ProcessorHarness h;
    // lfoRate is NaN in the preset, so applying it must put the default 5 in its place.
    auto preset = h->presetManager.makePreset ("Test", {{"masterVolume", 0.3f}, {"lfoRate", NAN}});
    preset.hasStepSeq = true;
    preset.stepSeq[3].numVol = 7;
    h->presetManager.presets.push_back (preset);
    const int index = (int)h->presetManager.presets.size() - 1;
    const int generation = h->stepSeqGeneration.load();

    h->setCurrentProgram (index);
    EXPECT_EQ (h->getCurrentProgram(), index);
    EXPECT_NEAR (h.get ("masterVolume"), 0.3f, 1.0e-6f);
    EXPECT_FLOAT_EQ (h.get ("lfoRate"), 5.0f);
    EXPECT_EQ (h->stepData[3].numVol, 7);
    // A rise of 2 is one complete write window: odd while writing, even again afterwards.
    EXPECT_EQ (h->stepSeqGeneration.load(), generation + 2);
    EXPECT_EQ (h->abCompare.stepsA[3].numVol, 7);
    EXPECT_EQ (h->abCompare.stepsB[3].numVol, 7);
    EXPECT_TRUE (h->abCompare.stateB.isEquivalentTo (h->apvts.copyState()));
    EXPECT_TRUE (h->resetRequested.load());

    // The reset flag and the audio copy of the step data are only taken up inside processBlock, so
    // one block both clears the request and fills the copy.
    h.render();
    EXPECT_FALSE (h->resetRequested.load());
    EXPECT_EQ (Access::audioStepData (*h)[3].numVol, 7);

    // -1 and one past the last preset are both rejected, and the program index stays where it was.
    h->setCurrentProgram (-1);
    h->setCurrentProgram (index + 1);
    EXPECT_EQ (h->getCurrentProgram(), index) << "an invalid index changes nothing";
}
