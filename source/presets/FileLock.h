#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** An exclusive advisory lock that serialises one read-modify-write of a shared file among
    processes (two hosts, a host and a scanner), held while the object lives.

    Two locks are taken, in this order: one on the named lock file beside the shared file, which
    older versions take too, and one on the folder that holds both, which every writer can take
    whatever lies at the lock file's name (a link, a folder, a file left by another user that can't
    be opened). A lock file that can't be opened is therefore never read as "no one else writes".

    It is taken on the message thread, so it waits at most maxWaitMs for another holder; when the
    lock is not had by then, or neither the lock file nor its folder can be opened, isLocked() is
    false and the change goes ahead unlocked rather than being lost. */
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
    int fileFd = -1;
    int folderFd = -1;
    bool locked = false;
};
} // namespace vesk
