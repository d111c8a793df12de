#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vesk
{
class PresetList;

// The program the host and the editor see as current, remembered by identity rather than by
// index: a factory preset by its fixed program number, a user preset by its file (or, for one
// without a file, its name and group). Every change to the user library reloads the user part of
// the preset list, which can move the current preset to another index; it is found again here
// without being applied. The lists are those of PresetManager, whose first factoryCount presets
// are the factory library.
class CurrentProgram
{
public:
    // Remembers the preset at index; an index outside the list is ignored.
    void select (const PresetList& presets, std::size_t factoryCount, int index);

    // The current program's index in the list as it is now, or -1 once the preset is gone.
    int find (const PresetList& presets, std::size_t factoryCount);

    // The index to report when a valid program is required: the current program, or, once it is
    // gone, the last index it had, limited to the list.
    int indexForHost (const PresetList& presets, std::size_t factoryCount);

private:
    bool matches (const PresetList& presets, std::size_t factoryCount, int index) const;

    int lastIndex = 0;
    bool isUserPreset = false;
    juce::String name, group;
    juce::File file;
};
} // namespace vesk
