/*
 * Indexes user presets by group in one pass, starting right after the factory presets.
 */
#include "ui/browser/GroupedUserPresets.h"

#include "presets/PresetManager.h"

namespace vesk
{
GroupedUserPresets::GroupedUserPresets (const PresetManager& presets)
{
    for (int i = (int)presets.factoryCount; i < presets.getNumPresets(); ++i)
        byGroup[presets.getPresetGroup (i)].push_back (i);
}

const std::vector<int>& GroupedUserPresets::in (const juce::String& group) const
{
    // A static empty vector lets a missing group return a reference that stays valid.
    static const std::vector<int> none;
    const auto found = byGroup.find (group);
    return found != byGroup.end() ? found->second : none;
}
} // namespace vesk
