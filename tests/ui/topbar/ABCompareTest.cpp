/*
 * Tests of the top bar's A/B compare, driven through the bar's slot buttons. Each test starts from
 * a freshly loaded factory preset. Switching slots swaps the processor's whole parameter state and
 * its step data. A switch calls the preset-changed hook once and requests a reset when the engine
 * differs between slots. tick() lets the bar catch up with the processor, for example with the
 * edited mark or a slot flag set elsewhere.
 */
#include "ui/topbar/TopBarSupport.h"

#include <gtest/gtest.h>

using topbartest::TopBarFixture;

namespace
{
class ABFixture : public TopBarFixture
{
protected:
    ABFixture()
    {
        bar->selectPreset (factoryPresetOfEngine (0, 1));
        tick();
        // The reset flag is cleared after loading, so each test sees only the reset requests that
        // its own switches make.
        processor->resetRequested = false;
    }

    // This reads the unnormalised value, so it compares directly with the plain values given to
    // setPlain.
    float plainValue (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }

    void publishVolumeSteps (int level)
    {
        // Only step 2 gets data: 4 volume entries, all set to level. The loaded preset's step 2
        // has none, as the B slot shows below.
        std::array<vesk::StepSequenceData, 8> steps{};
        steps[2].numVol = 4;
        steps[2].vol.fill (level);
        processor->publishStepData (steps);
    }

    bool showsSameSoundAs (const juce::ValueTree& state) const
    {
        return processor->apvts.copyState().isEquivalentTo (state);
    }
};
} // namespace

TEST_F (ABFixture, ClickingTheShownSlotDoesNothing)
{
    // The step-data generation is taken here to show that clicking the slot already shown leaves
    // the step data alone.
    const int generation = processor->stepSeqGeneration.load();
    presetChangedCalls = 0;
    bar->selectABSlot (true);
    EXPECT_EQ (presetChangedCalls, 0);
    EXPECT_EQ (processor->stepSeqGeneration.load(), generation);
    EXPECT_TRUE (bar->abButtonA.getToggleState());
    EXPECT_FALSE (bar->abButtonB.getToggleState());
}

TEST_F (ABFixture, EachSlotKeepsItsOwnEditsAndStepData)
{
    const auto loaded = processor->apvts.copyState();
    const int program = processor->getCurrentProgram();

    // Right after loading, both slots hold the preset.
    bar->selectABSlot (false);
    EXPECT_TRUE (showsSameSoundAs (loaded));
    EXPECT_FALSE (bar->abButtonA.getToggleState());
    EXPECT_TRUE (bar->abButtonB.getToggleState());
    bar->selectABSlot (true);

    // Edit A (a parameter, the routing and the step data), switch to B and back.
    setPlain ("masterTune", 33.0f);
    setPlain ("splitChP1", 9.0f);
    publishVolumeSteps (7);
    const int generation = processor->stepSeqGeneration.load();
    presetChangedCalls = 0;

    bar->selectABSlot (false);
    EXPECT_TRUE (showsSameSoundAs (loaded));
    EXPECT_EQ (processor->stepData[2].numVol, 0);
    // A switch that replaces the step data adds two to the generation, which is why the last check
    // below expects an even count after all the switches.
    EXPECT_EQ (processor->stepSeqGeneration.load(), generation + 2);
    EXPECT_EQ (presetChangedCalls, 1);
    EXPECT_EQ (processor->getCurrentProgram(), program);

    // B is edited on its own; the program index stays, so the edited mark compares with the preset.
    setPlain ("masterTune", -20.0f);
    tick();
    // Item ids are program index plus one, so B's own edit marks the loaded preset as edited.
    EXPECT_EQ (bar->dirtyItemId, program + 1);

    bar->selectABSlot (true);
    EXPECT_FLOAT_EQ (plainValue ("masterTune"), 33.0f);
    EXPECT_FLOAT_EQ (plainValue ("splitChP1"), 9.0f);
    EXPECT_EQ (processor->stepData[2].numVol, 4);
    EXPECT_EQ (processor->stepData[2].vol[0], 7);

    bar->selectABSlot (false);
    EXPECT_FLOAT_EQ (plainValue ("masterTune"), -20.0f);
    // B was never routed, so it keeps the preset's 0 while A keeps its 9.
    EXPECT_FLOAT_EQ (plainValue ("splitChP1"), 0.0f);
    EXPECT_EQ (processor->stepSeqGeneration.load() % 2, 0);
}

TEST_F (ABFixture, CopyGivesBothSlotsTheirOwnCopyOfTheShownSound)
{
    setPlain ("masterTune", 12.0f);
    publishVolumeSteps (3);
    const int generation = processor->stepSeqGeneration.load();
    presetChangedCalls = 0;

    bar->copyABToOther();
    // Copying replaces no step data and loads no preset, and the shown slot stays A.
    EXPECT_EQ (processor->stepSeqGeneration.load(), generation);
    EXPECT_EQ (presetChangedCalls, 0);
    EXPECT_TRUE (processor->abCompare.showingA);

    bar->selectABSlot (false);
    EXPECT_FLOAT_EQ (plainValue ("masterTune"), 12.0f);
    EXPECT_EQ (processor->stepData[2].vol[0], 3);

    // Editing B leaves A's copy alone.
    setPlain ("masterTune", -7.0f);
    bar->selectABSlot (true);
    EXPECT_FLOAT_EQ (plainValue ("masterTune"), 12.0f);
    bar->selectABSlot (false);
    EXPECT_FLOAT_EQ (plainValue ("masterTune"), -7.0f);
}

TEST_F (ABFixture, SwitchingEnginesRequestsAReset)
{
    // Same engine: no reset.
    setPlain ("masterTune", 5.0f);
    bar->selectABSlot (false);
    EXPECT_FALSE (processor->resetRequested.load());

    // B on the Modern engine, A on Classic.
    setPlain ("engineMode", 1.0f);
    bar->selectABSlot (true);
    // exchange(false) reads the flag and clears it, so the next switch's request is seen on its
    // own.
    EXPECT_TRUE (processor->resetRequested.exchange (false));
    EXPECT_EQ (plainValue ("engineMode"), 0.0f);

    bar->selectABSlot (false);
    EXPECT_TRUE (processor->resetRequested.exchange (false));
    EXPECT_EQ (plainValue ("engineMode"), 1.0f);
}

TEST_F (ABFixture, LoadingAPresetKeepsTheShownSlot)
{
    bar->selectABSlot (false);
    bar->selectPreset (factoryPresetOfEngine (0, 4));
    tick();
    EXPECT_FALSE (processor->abCompare.showingA);
    EXPECT_TRUE (bar->abButtonB.getToggleState());
    const auto loaded = processor->apvts.copyState();
    // Loading while B is shown filled both slots, since A now matches the loaded state too.
    bar->selectABSlot (true);
    EXPECT_TRUE (showsSameSoundAs (loaded));

    // A flag changed elsewhere reaches the buttons at the next tick.
    processor->abCompare.showingA = false;
    tick();
    EXPECT_FALSE (bar->abButtonA.getToggleState());
    EXPECT_TRUE (bar->abButtonB.getToggleState());
}
