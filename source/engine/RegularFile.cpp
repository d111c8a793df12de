#include "engine/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk
{
namespace regularfile
{
int openForReading (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return -1;

    // Without O_NONBLOCK the open itself would wait for a FIFO's writer; the type is checked on
    // what was opened, so the path cannot change in between.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;

    struct stat info;
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
        return fd;
    ::close (fd);
    return -1;
}

std::optional<juce::MemoryBlock> readPrefix (const juce::File& file, size_t maxBytes)
{
    const int fd = openForReading (file);
    if (fd < 0)
        return std::nullopt;

    struct stat info;
    std::optional<juce::MemoryBlock> result;
    if (::fstat (fd, &info) == 0)
    {
        // Sized by what the file holds now, growing should it grow while being read.
        auto capacity = std::min (maxBytes, (size_t)std::max<off_t> (info.st_size, 0) + 1);
        juce::MemoryBlock bytes (capacity);
        size_t total = 0;
        bool failed = false;
        while (total < maxBytes)
        {
            if (total == capacity)
            {
                capacity = std::min (maxBytes, std::max<size_t> (capacity * 2, 65536));
                bytes.setSize (capacity);
            }
            const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + total, capacity - total);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                failed = true;
            if (got <= 0)
                break;
            total += (size_t)got;
        }
        if (!failed)
        {
            bytes.setSize (total);
            result = std::move (bytes);
        }
    }
    ::close (fd);
    return result;
}
} // namespace regularfile
} // namespace vesk
