#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::ui
{
// Saving a finished file where the user chose, after a save dialog: the copy lands next to the
// target and is renamed over it, so a failed save leaves the old file whole. The questions and
// failures are message boxes over the editor that holds `from`.
class FileSaver
{
public:
    FileSaver() = delete;

    // Copies `source` to a temporary sibling of `target` and renames it over `target`. False, with
    // the old target untouched and no sibling left, when either step fails.
    static bool copyOver (const juce::File& source, const juce::File& target);

    // Asks "Replace File?" about an existing `target`; `answer` gets true for "Replace", false for
    // "Cancel", on the message thread once the box closes.
    static void askToReplace (juce::Component* from, const juce::File& target,
                              std::function<void (bool replace)> answer);

    // "Save failed": "Couldn't write " + the target's full path + ".".
    static void showSaveFailed (juce::Component* from, const juce::File& target);

    // The road after a save dialog returned `chosen` (empty: cancelled, nothing happens). A name
    // without an extension gets `extension` (without the dot); the dialog could not warn about a
    // file that exists only under that completed name, so that one is replaced only after
    // askToReplace. Then copyOver, with showSaveFailed on failure. `done` gets whether the file
    // was saved (not called on cancel).
    static void saveCopyAs (juce::Component* from, const juce::File& source, const juce::File& chosen,
                            const juce::String& extension, std::function<void (bool saved)> done = {});
};
} // namespace vesk::ui
