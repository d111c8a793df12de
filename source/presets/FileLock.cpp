#include "presets/FileLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace vesk
{
FileLock::FileLock (const juce::File& lockFile, int maxWaitMs)
    : fd (::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644))
{
    if (fd < 0)
        return;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (maxWaitMs);
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

FileLock::~FileLock()
{
    if (fd >= 0)
        ::close (fd); // releases the lock
}
} // namespace vesk
