/*
 * Remembers one preset by identity and finds it again in a preset list that may have been
 * reloaded. select copies a valid entry's index, name, group and file. find trusts the index for a
 * factory preset; for a user preset it checks the old index first, then scans the user part and
 * moves lastIndex to where the preset now is.
 */
#include "processor/CurrentProgram.h"

#include "presets/PresetList.h"

namespace vesk
{
namespace
{
const Preset* presetAt (const PresetList& presets, int index)
{
    return index >= 0 && (std::size_t)index < presets.size() ? &presets[(std::size_t)index] : nullptr;
}
} // namespace

void CurrentProgram::select (const PresetList& presets, std::size_t factoryCount, int index)
{
    const auto* preset = presetAt (presets, index);
    if (preset == nullptr)
        return;

    lastIndex = index;
    isUserPreset = (std::size_t)index >= factoryCount;
    name = preset->name;
    group = preset->group;
    file = preset->file;
}

bool CurrentProgram::matches (const PresetList& presets, std::size_t factoryCount, int index) const
{
    const auto* preset = presetAt (presets, index);
    // Factory entries never match, so a user preset is never found in the factory part of the
    // list.
    if (preset == nullptr || (std::size_t)index < factoryCount)
        return false;
    if (file != juce::File())
        return preset->file == file;
    return preset->file == juce::File() && preset->name == name && preset->group == group;
}

int CurrentProgram::find (const PresetList& presets, std::size_t factoryCount)
{
    if (!isUserPreset)
        return (std::size_t)lastIndex < presets.size() ? lastIndex : -1;

    if (matches (presets, factoryCount, lastIndex))
        return lastIndex;

    for (auto i = factoryCount; i < presets.size(); ++i)
        if (matches (presets, factoryCount, (int)i))
        {
            lastIndex = (int)i;
            return lastIndex;
        }
    return -1;
}

int CurrentProgram::indexForHost (const PresetList& presets, std::size_t factoryCount)
{
    const int found = find (presets, factoryCount);
    if (found >= 0)
        return found;
    // Falls back to the old index clamped to the list: lastIndex 12 in a list of 10 gives 9, and
    // an empty list gives 0.
    return juce::jlimit (0, juce::jmax (0, (int)presets.size() - 1), lastIndex);
}
} // namespace vesk
