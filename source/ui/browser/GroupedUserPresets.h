#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <vector>

namespace vesk
{
class PresetManager;

// The user presets of a preset list by group, gathered in one pass over the list, so that a library
// of many folders is not read through once per folder.
class GroupedUserPresets
{
public:
    explicit GroupedUserPresets (const PresetManager& presets);

    // The list indices of the user presets whose group is exactly group ("" for the top folder), in
    // list order; empty when there are none.
    const std::vector<int>& in (const juce::String& group) const;

private:
    std::unordered_map<juce::String, std::vector<int>> byGroup;
};
} // namespace vesk
