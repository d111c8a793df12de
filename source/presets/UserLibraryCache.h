#pragma once

#include "presets/Preset.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vesk
{
// The user preset libraries parsed in this process, shared by every preset manager: a new plug-in instance, or a
// reload that finds the folder as it was, takes the presets from here instead of parsing every file again. An entry
// counts only while the folder holds exactly the files it was read from, each with the same size and times, so a
// save, rename, move, delete or import by any instance or any other program makes the next reload read the folder.
// Thread-safe.
class UserLibraryCache
{
public:
    // What identifies one preset file's contents without reading it.
    struct Stamp
    {
        juce::String path;
        std::int64_t size = -1;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        std::uint64_t inode = 0;

        bool operator== (const Stamp& other) const
        {
            return path == other.path && size == other.size && modifiedNs == other.modifiedNs &&
                   changedNs == other.changedNs && inode == other.inode;
        }
    };
    using Presets = std::vector<Preset>;

    // The stamps of the files, in path order.
    static std::vector<Stamp> stampsOf (const std::vector<juce::File>& files);

    // The presets read from folder when they were read from files with exactly these stamps, else null.
    static std::shared_ptr<const Presets> find (const juce::File& folder, const std::vector<Stamp>& stamps);

    // Records presets read from folder, whose files had these stamps before they were read.
    static void store (const juce::File& folder, std::vector<Stamp> stamps, std::shared_ptr<const Presets> presets);

    // Forgets what was read from folder, so that the next reload of any instance reads it again.
    static void forget (const juce::File& folder);

    // How many folders are kept; the one used longest ago goes first.
    static constexpr size_t maxFolders = 4;
};
} // namespace vesk
