#include "processor/ABCompare.h"

namespace vesk
{
void ABCompare::copyToOther (juce::AudioProcessorValueTreeState& parameters, const StepSequenceData* live)
{
    auto& shownState = showingA ? slotA : slotB;
    auto& shownSteps = showingA ? stepsA : stepsB;
    auto& otherState = showingA ? slotB : slotA;
    auto& otherSteps = showingA ? stepsB : stepsA;

    shownState = parameters.copyState();
    if (live != nullptr)
        std::copy (live, live + shownSteps.size(), shownSteps.begin());
    otherState = shownState.createCopy();
    otherSteps = shownSteps;
}

void ABCompare::storeInBoth (const juce::ValueTree& state, const std::array<StepSequenceData, 8>& steps)
{
    slotA = state.createCopy();
    slotB = state.createCopy();
    stepsB = steps;
    stepsA = stepsB;
}
} // namespace vesk
