#pragma once

#include "processor/StepSequenceData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <utility>
#include <vector>

namespace vesk
{
// A named sound: plain parameter values by id, with optional step data and split map.
struct Preset
{
    juce::String name;
    juce::String category;
    juce::String sourceFile;
    juce::String imported;
    std::vector<std::pair<juce::String, float>> params;
    bool hasStepSeq = false;
    std::array<StepSequenceData, 8> stepSeq{};
    bool hasSplitMap = false;
    int splitMap[8] = {1, 2, 3, 10, 4, 5, 6, 7};
    juce::File file;
    juce::String group;
};
} // namespace vesk
