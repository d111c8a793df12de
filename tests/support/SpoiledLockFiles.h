#pragma once

#include "support/ForkedChild.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace testsupport
{
// What can lie at a lock file's name instead of a lock file that a writer can open: each one is
// made by its function, which returns whether that worked.
struct SpoiledLockFile
{
    const char* what;
    std::function<bool (const juce::File&)> make;
};

inline std::vector<SpoiledLockFile> spoiledLockFiles()
{
    const auto linkTo = [] (const juce::File& lockFile, const juce::String& target)
    { return ::symlink (target.toRawUTF8(), lockFile.getFullPathName().toRawUTF8()) == 0; };
    const auto fileWithMode = [] (const juce::File& lockFile, mode_t mode)
    { return lockFile.replaceWithText ({}) && ::chmod (lockFile.getFullPathName().toRawUTF8(), mode) == 0; };

    return {
        {"a link to another file",
         [linkTo] (const juce::File& f)
         {
             const auto target = f.getSiblingFile (f.getFileName() + "-target");
             return target.replaceWithText ({}) && linkTo (f, target.getFullPathName());
         }},
        {"a dangling link", [linkTo] (const juce::File& f) { return linkTo (f, f.getFullPathName() + "-missing"); }},
        {"a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); }},
        // As a file left by another user (a host once run with sudo) is to an ordinary user.
        {"a file that can only be read", [fileWithMode] (const juce::File& f) { return fileWithMode (f, 0444); }},
        {"a file that can't be opened", [fileWithMode] (const juce::File& f) { return fileWithMode (f, 0); }},
    };
}

// Removes whatever spoiledLockFiles made at that name.
inline void removeSpoiledLockFile (const juce::File& lockFile)
{
    const auto path = lockFile.getFullPathName();
    if (::unlink (path.toRawUTF8()) != 0)
        ::rmdir (path.toRawUTF8());
    lockFile.getSiblingFile (lockFile.getFileName() + "-target").deleteFile();
}

// In a child process: gives up the power to pass over file modes, which a test run as root has,
// so that the process meets file modes as an ordinary user does. True when it holds none now.
inline bool actAsOrdinaryUser()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall (SYS_capget, &header, data) != 0)
        return false;
    for (const unsigned cap : {(unsigned)CAP_DAC_OVERRIDE, (unsigned)CAP_DAC_READ_SEARCH})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    if ((data[0].effective & ((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH))) == 0)
        ::syscall (SYS_capset, &header, data);
    ::syscall (SYS_capget, &header, data);
    return (data[0].effective & ((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH))) == 0;
}

// Whether a writer acting as an ordinary user fails to open the name as a lock file (for writing,
// without following a link), as every spoiled lock file should make it.
inline bool writerCannotOpenLockFile (const juce::File& lockFile)
{
    ForkedChild child (
        [lockFile]
        {
            if (!actAsOrdinaryUser())
                return 2;
            const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
            if (fd < 0)
                return 0;
            ::close (fd);
            return 1;
        });
    return child.waitForExit() == std::optional<int> (0);
}

// Runs often and once in two processes acting as ordinary users, started at the same moment;
// true when both ran to the end.
inline bool raceInChildren (const std::function<void()>& often, const std::function<void()>& once)
{
    StartSignal go;
    const auto child = [&go] (const std::function<void()>& body)
    {
        return [&go, body]
        {
            if (!actAsOrdinaryUser())
                return 2;
            go.waitForStart();
            body();
            return 0;
        };
    };
    ForkedChild first (child (often));
    ForkedChild second (child (once));
    if (!first.started() || !second.started())
        return false;
    go.start();
    const auto a = first.waitForExit();
    const auto b = second.waitForExit();
    return a == std::optional<int> (0) && b == std::optional<int> (0);
}
} // namespace testsupport
