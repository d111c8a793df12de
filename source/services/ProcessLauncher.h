#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** The one way this program starts another: an argument vector handed to the program itself, never a
    command line for a shell. The child runs in a session of its own, with no standard input and none of
    this process's other open files, and is reaped when it ends. */
class ProcessLauncher
{
public:
    /** Starts argv[0] (looked up in PATH when it holds no "/") with the other entries as its arguments.
        False when the program could not be started, a failed exec included. */
    static bool launch (const juce::StringArray& argv);

    /** Opens a web page or a folder with the desktop's opener: xdg-open with the address as its one argument. */
    static bool openWithDesktop (const juce::String& address);
};
} // namespace vesk
