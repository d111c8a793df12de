#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

namespace vesk::ui
{
// The editor's computer-keyboard shortcuts: which key does what, in the order the editor tries them.
// Keys that match nothing here go to the on-screen keyboard.
class KeyShortcuts
{
public:
    enum class Action
    {
        previousPreset,
        nextPreset,
        toggleChannel, // index 0-4: the 2A03 channel's enable switch
        toggleVrc6Mix, // index 5-7: the VRC6 channel's mix, off or full
        toggleVrc6,
        fullScreen,
        allNotesOff,
        octaveDown,
        octaveUp,
        focusNextChannel, // with Shift: the previous one
        toggleHold,
        velocityDown,
        velocityUp,
        save,
        solo,
        mute,
        unsoloAll
    };

    struct Command
    {
        Action action;
        int index = -1;
        bool shift = false;
    };

    // One line of the shortcut list as the manual shows it, with a key that triggers it.
    struct Entry
    {
        juce::String keys;
        juce::String description;
        juce::KeyPress example;
        Action action;
    };

    // What a key press does, or nothing when it belongs to the on-screen keyboard.
    static std::optional<Command> match (const juce::KeyPress& key);

    // Every shortcut, one entry per line of the manual's list.
    static const std::vector<Entry>& table();

    struct Channel
    {
        const char* name;
        const char* mixParameter;
        int midiChannel;
    };

    // The eight channels in strip order.
    static const std::array<Channel, 8>& channels();

    // The enable switches of the five 2A03 channels, in strip order.
    static const std::array<const char*, 5>& enableParameters();
};
} // namespace vesk::ui
