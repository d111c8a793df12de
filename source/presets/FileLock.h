#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** An exclusive advisory lock on a lock file, held while the object lives, that serialises one
    read-modify-write of a shared file among processes (two hosts, a host and a scanner). It is
    taken on the message thread, so it waits at most maxWaitMs for another holder; when the lock
    is not had by then (or the lock file can't be opened), the change goes ahead unlocked rather
    than being lost. */
class FileLock
{
public:
    explicit FileLock (const juce::File& lockFile, int maxWaitMs = defaultMaxWaitMs);
    ~FileLock();

    bool isLocked() const { return locked; }

    static constexpr int defaultMaxWaitMs = 2000;

    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;

private:
    int fd = -1;
    bool locked = false;
};
} // namespace vesk
