#pragma once

#include <utility>
#include <vector>

namespace testsupport
{
// Counts the blocking mutex locks (pthread_mutex_lock, which std::mutex and juce::CriticalSection take) that the
// calling thread takes: those of our code, the framework, and of a plug-in loaded into the test program, whose calls
// bind to the test program's own entry point. Tries (pthread_mutex_trylock) are not counted: they never wait. A
// program that uses it compiles support/AllocationCounter.cpp, which replaces that entry point beside the
// allocator's.
class LockCounter
{
public:
    // Makes the storage it notes call chains in, on this thread's first count.
    static void start();
    // The locks taken since start on this thread; counting stops.
    static long stop() noexcept;
    // After stop, on the same thread: where each of the locks counted was taken (the first 256 of them), as return
    // addresses from the caller of pthread_mutex_lock outwards.
    static std::vector<std::vector<void*>> callChains();

    template <typename Body> static long during (Body&& body)
    {
        start();
        std::forward<Body> (body)();
        return stop();
    }
};
} // namespace testsupport
