#include "processor/CurrentProgram.h"

#include "presets/PresetManager.h"

namespace vesk
{
void CurrentProgram::select (const PresetManager& presets, int index)
{
    const auto* preset = presets.getPreset (index);
    if (preset == nullptr)
        return;

    lastIndex = index;
    isUserPreset = (size_t)index >= presets.factoryCount;
    name = preset->name;
    group = preset->group;
    file = preset->file;
}

bool CurrentProgram::matches (const PresetManager& presets, int index) const
{
    const auto* preset = presets.getPreset (index);
    if (preset == nullptr || (size_t)index < presets.factoryCount)
        return false;
    if (file != juce::File())
        return preset->file == file;
    return preset->file == juce::File() && preset->name == name && preset->group == group;
}

int CurrentProgram::find (const PresetManager& presets)
{
    if (!isUserPreset)
        return lastIndex < presets.getNumPresets() ? lastIndex : -1;

    if (matches (presets, lastIndex))
        return lastIndex;

    for (int i = (int)presets.factoryCount; i < presets.getNumPresets(); ++i)
        if (matches (presets, i))
        {
            lastIndex = i;
            return i;
        }
    return -1;
}

int CurrentProgram::indexForHost (const PresetManager& presets)
{
    const int found = find (presets);
    if (found >= 0)
        return found;
    return juce::jlimit (0, juce::jmax (0, presets.getNumPresets() - 1), lastIndex);
}
} // namespace vesk
