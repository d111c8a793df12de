#include <gtest/gtest.h>

#include "engine/DpcmSamples.h"
#include "processor/ProcessorHarness.h"
#include "processor/StepDataWriteWindow.h"

TEST (ProcessorMembers, TwoInstancesShareTheDrumsButNothingElse)
{
    BrennikProcessor a, b;
    EXPECT_EQ (&a.dpcmSampleManager.getSample (1), &b.dpcmSampleManager.getSample (1));
    EXPECT_EQ (&a.dpcmSampleManager.getSample (1), &vesk::getDpcmSample (1));
    a.apvts.getParameter ("masterVolume")->setValueNotifyingHost (0.1f);
    EXPECT_NE (b.apvts.getRawParameterValue ("masterVolume")->load(),
               a.apvts.getRawParameterValue ("masterVolume")->load());
}

TEST (ProcessorMembers, AfterConstructionBothSlotsHoldTheDefaultsAndAIsShown)
{
    BrennikProcessor p;
    EXPECT_TRUE (p.abCompare.showingA);
    EXPECT_TRUE (p.abCompare.slotA.isEquivalentTo (p.apvts.copyState()));
    EXPECT_TRUE (p.abCompare.slotB.isEquivalentTo (p.apvts.copyState()));
    const vesk::StepSequenceData defaults;
    for (size_t ch = 0; ch < 8; ++ch)
    {
        EXPECT_EQ (p.abCompare.stepsA[ch], defaults);
        EXPECT_EQ (p.abCompare.stepsB[ch], defaults);
        EXPECT_EQ (p.stepData[ch], defaults);
    }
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
    ab.copyToOther (h->apvts, h->stepData.data());
    EXPECT_TRUE (ab.slotA.isEquivalentTo (ab.slotB));
    EXPECT_EQ (ab.stepsB[2].numVol, 5);

    ab.slotB.getChildWithProperty ("id", "masterVolume").setProperty ("value", 0.9f, nullptr);
    EXPECT_FALSE (ab.slotA.isEquivalentTo (ab.slotB)) << "editing one slot leaves the other untouched";
}

TEST (ProcessorMembers, NoteCallbacksRestartOnlyTheirChannels)
{
    ProcessorHarness h;
    auto& seq = Access::seqPlayback (*h);
    for (auto& s : seq)
    {
        s.volPos = 3;
        s.restart = false;
    }

    auto& classic = Access::classicVoices (*h);
    classic.noteCallback (classic.noteUserData, 8, true);
    classic.noteCallback (classic.noteUserData, -1, true);
    for (const auto& s : seq)
        EXPECT_EQ (s.volPos, 3);

    auto& modern = Access::modernVoices (*h);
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
    EXPECT_EQ (seq[4].volPos, 0);
}

TEST (ProcessorMembers, WriteWindowHoldsTheCounterOddAndExcludesOtherWriters)
{
    std::mutex lock;
    std::atomic<int> generation{0};
    {
        vesk::StepDataWriteWindow window (lock, generation);
        EXPECT_EQ (generation.load(), 1);
        EXPECT_FALSE (lock.try_lock());
    }
    EXPECT_EQ (generation.load(), 2);
    EXPECT_TRUE (lock.try_lock());
    lock.unlock();
}
