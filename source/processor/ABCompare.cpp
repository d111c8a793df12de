/*
 * Keeps the A/B slots in step: copyToOther captures the live sound into the shown slot and mirrors
 * it into the hidden one, while storeInBoth loads one given state into both.
 */
#include "processor/ABCompare.h"

namespace vesk
{
void ABCompare::copyToOther (juce::AudioProcessorValueTreeState& parameters, const StepSequenceData* live)
{
    auto& shownState = showingA ? stateA : stateB;
    auto& shownSteps = showingA ? stepsA : stepsB;
    auto& otherState = showingA ? stateB : stateA;
    auto& otherSteps = showingA ? stepsB : stepsA;

    shownState = parameters.copyState();
    // With a null live pointer the shown slot keeps its old steps; otherwise eight entries are
    // read from live.
    if (live != nullptr)
        std::copy (live, live + shownSteps.size(), shownSteps.begin());
    otherState = shownState.createCopy();
    otherSteps = shownSteps;
}

void ABCompare::storeInBoth (const juce::ValueTree& state, const std::array<StepSequenceData, 8>& steps)
{
    stateA = state.createCopy();
    stateB = state.createCopy();
    stepsB = steps;
    stepsA = stepsB;
}
} // namespace vesk
