#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::ui
{
// A file the user named in a save dialog, for content written in place (presets and banks). The
// dialog warns about overwriting the name the user picked; an extension added afterwards can
// name another existing file, which is asked about before anything is written.
class ChosenFile
{
public:
    ChosenFile() = delete;

    // Where a save dialog starts: a file of this name, made legal for a file name, in the user's
    // desktop folder.
    static juce::File onDesktop (const juce::String& fileName);

    // The chosen file, with ".extension" added when it has none.
    static juce::File withExtension (const juce::File& chosen, const juce::String& extension);

    // Completes the chosen name with the extension and runs `write` with it; when the extension
    // was added and the completed name is an existing file, asks "Replace File?" first and writes
    // only on "Replace".
    static void completeAndWrite (juce::Component* from, const juce::File& chosen, const juce::String& extension,
                                  std::function<void (const juce::File&)> write);
};
} // namespace vesk::ui
