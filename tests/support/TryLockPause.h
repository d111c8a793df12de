#pragma once

namespace testsupport
{
// Holds a thread at a chosen point of its work: the next time a thread of the given name tries a mutex without waiting
// (pthread_mutex_trylock, which juce::ScopedTryLock takes), it stops there, before the try, until the test lets it go
// on, or for three minutes at most. Code that only tries locks where it must never wait (an audio thread telling
// listeners) can so be caught in the middle of that work while another thread calls in. A program that uses it
// compiles support/TryLockPause.cpp, which replaces that entry point for the test program and the shared objects it
// loads.
class TryLockPause
{
public:
    // The next try on a thread of this name (at most 15 characters, as threads are named) stops there.
    static void arm (const char* threadName);
    // Whether a thread stopped there since the arming.
    static bool holds();
    // The thread held goes on; an arming that caught nothing ends.
    static void release();
};
} // namespace testsupport
