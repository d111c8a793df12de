#pragma once

#include "presets/XmlFileIO.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport
{
// Stands in for the disk under the library's writes while it lives: writes fail with writeError
// once `room` bytes are written (ENOSPC: a full disk), and the sync of a whole file system, or of
// a folder, can be made to fail as a lost write does (EIO).
class FailingDisk
{
public:
    struct Settings
    {
        size_t room = SIZE_MAX;
        int writeError = ENOSPC;
        bool failFileSystemSyncs = false;
        bool failFolderSyncs = false;
    };

    explicit FailingDisk (const Settings& s)
        : saved (vesk::xmlfile::diskCalls())
    {
        settings() = s;
        vesk::xmlfile::diskCalls() = {write, fsync, syncfs, saved.readFile};
    }

    ~FailingDisk() { vesk::xmlfile::diskCalls() = saved; }

    FailingDisk (const FailingDisk&) = delete;
    FailingDisk& operator= (const FailingDisk&) = delete;

private:
    static Settings& settings()
    {
        static Settings current;
        return current;
    }

    static ssize_t write (int fd, const void* data, size_t size)
    {
        auto& s = settings();
        if (s.room == 0)
        {
            errno = s.writeError;
            return -1;
        }
        const auto written = ::write (fd, data, std::min (size, s.room));
        if (written > 0)
            s.room -= (size_t)written;
        return written;
    }

    static int fsync (int fd)
    {
        struct stat info
        {
        };
        if (settings().failFolderSyncs && ::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode))
        {
            errno = EIO;
            return -1;
        }
        return ::fsync (fd);
    }

    static int syncfs (int fd)
    {
        if (settings().failFileSystemSyncs)
        {
            errno = EIO;
            return -1;
        }
        return ::syncfs (fd);
    }

    vesk::xmlfile::DiskCalls saved;
};
} // namespace testsupport
