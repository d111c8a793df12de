#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::ui
{
// Writing to a file the user named in a save dialog. The dialog warns about overwriting the name
// the user picked; an extension added afterwards can name another existing file, which is asked
// about here before anything is written.
class FileSaving
{
public:
    FileSaving() = delete;

    // The chosen file, with ".extension" added when it has none.
    static juce::File withExtension (const juce::File& chosen, const juce::String& extension);

    // Completes the chosen name with the extension and runs `write` with it; when the extension
    // was added and the completed name is an existing file, asks "Replace File?" first and writes
    // only on "Replace".
    static void completeAndWrite (const juce::File& chosen, const juce::String& extension,
                                  std::function<void (const juce::File&)> write);

    // Copies source over target through a temporary file beside the target, renamed over it, so
    // the target is never left half written. A target that is the source itself is left alone.
    static bool copyOver (const juce::File& source, const juce::File& target);
};
} // namespace vesk::ui
