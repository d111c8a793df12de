#include "presets/FileLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vesk
{
namespace
{
// The lock file itself, never through a link; a file that can't be written (one left by another
// user) still takes a lock when it can be read.
int openLockFile (const char* path)
{
    int fd = ::open (path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open (path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;

    struct stat info
    {
    };
    if (::fstat (fd, &info) != 0 || !S_ISREG (info.st_mode))
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

enum class Outcome
{
    held,
    busy,       // another holder kept it past the deadline
    unavailable // not opened, or the file system takes no lock on it
};

Outcome lockBefore (int fd, std::chrono::steady_clock::time_point deadline)
{
    if (fd < 0)
        return Outcome::unavailable;
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return Outcome::held;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Outcome::unavailable;
        if (std::chrono::steady_clock::now() >= deadline)
            return Outcome::busy;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}
} // namespace

FileLock::FileLock (const juce::File& lockFile, int maxWaitMs)
    : fileFd (openLockFile (lockFile.getFullPathName().toRawUTF8()))
    , folderFd (
          ::open (lockFile.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    // Every writer takes the two in the same order, so none waits on another in a cycle.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (maxWaitMs);
    const auto onFile = lockBefore (fileFd, deadline);
    const auto onFolder = onFile == Outcome::busy ? Outcome::unavailable : lockBefore (folderFd, deadline);
    locked =
        onFile != Outcome::busy && onFolder != Outcome::busy && (onFile == Outcome::held || onFolder == Outcome::held);
}

FileLock::~FileLock()
{
    // Closing releases the locks.
    for (const int fd : {folderFd, fileFd})
        if (fd >= 0)
            ::close (fd);
}
} // namespace vesk
