#pragma once

#include "processor/StepSequenceData.h"

#include <array>
#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{
// Two stored versions of the whole sound (parameter state and step data) and which one is shown.
struct ABCompare
{
    juce::ValueTree stateA;
    juce::ValueTree stateB;
    std::array<StepSequenceData, 8> stepsA;
    std::array<StepSequenceData, 8> stepsB;
    bool showingA = true;

    // Stores the live sound into the shown slot and a separate copy of it into the hidden one.
    void copyToOther (juce::AudioProcessorValueTreeState& parameters, const StepSequenceData* live);

    // Makes both slots hold the given state and step data; the shown slot stays as it is.
    void storeInBoth (const juce::ValueTree& state, const std::array<StepSequenceData, 8>& steps);
};
} // namespace vesk
