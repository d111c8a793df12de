#pragma once

#include "presets/PresetPaths.h"
#include "presets/XmlFileIO.h"

#include <optional>

namespace testsupport
{
// Records, while it lives, every file below one folder that the library reads through xmlfile::read.
class CountedReads
{
public:
    explicit CountedReads (const juce::File& folder)
        : saved (vesk::xmlfile::diskCalls())
    {
        state() = {folder, saved.readFile, {}};
        vesk::xmlfile::diskCalls().readFile = readFile;
    }

    ~CountedReads() { vesk::xmlfile::diskCalls() = saved; }

    CountedReads (const CountedReads&) = delete;
    CountedReads& operator= (const CountedReads&) = delete;

    // The files read since the last call, as paths relative to the folder, sorted and joined by ", ".
    juce::String take()
    {
        auto files = std::move (state().files);
        state().files = {};
        files.sort (false);
        return files.joinIntoString (", ");
    }

private:
    struct State
    {
        juce::File folder;
        std::optional<juce::MemoryBlock> (*read) (const juce::File&, size_t);
        juce::StringArray files;
    };

    static State& state()
    {
        static State current;
        return current;
    }

    static std::optional<juce::MemoryBlock> readFile (const juce::File& file, size_t maxBytes)
    {
        auto& s = state();
        if (file.isAChildOf (s.folder))
            s.files.add (vesk::relativePath (file, s.folder));
        return s.read (file, maxBytes);
    }

    vesk::xmlfile::DiskCalls saved;
};
} // namespace testsupport
