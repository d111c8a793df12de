#pragma once

#include <juce_core/juce_core.h>

#include <thread>
#include <vector>

namespace vesk
{
// Removes the temporary files that writes into a user library left behind when their process ended
// early. A folder can hold many thousands of them, so this runs on a thread of its own, and once
// per library folder in a process: no load, reload or editor waits for it. It removes only files
// that no running write can own (xmlfile::isAbandonedTemporary), so it never races a save or an
// import of this process or another one, and only files that really lie in the library, never
// through a link out of it. It looks at the folder through a bounded LibraryWalk, so a crowded
// folder is cleaned over several starts.
class LibraryCleanup
{
public:
    // Starts cleaning the library at root unless this process has started it before.
    static void startOnce (const juce::File& root);

    // Waits until every clean-up started so far has ended, for at most timeoutMs; whether they have.
    static bool waitUntilIdle (int timeoutMs);

    // What one clean-up did.
    struct Done
    {
        juce::File root;
        std::thread::id thread;
        int removed;
    };
    // The clean-ups of this process that have ended, in that order.
    static std::vector<Done> finished();
};
} // namespace vesk
