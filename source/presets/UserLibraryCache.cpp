/*
 * Keeps one process-wide list of folders, each with the presets parsed from it and the file stamps
 * taken before parsing, all guarded by one mutex. stampsOf records each file's size, times and
 * inode through stat. find hands back a folder's presets only while those stamps still match, and
 * marks the entry as most recently used. store replaces any entry for the folder and, when the
 * list is full, drops the entry used longest ago; forget just removes the folder's entry.
 */
#include "presets/UserLibraryCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

namespace vesk
{
namespace
{
struct Entry
{
    juce::String folder;
    std::vector<UserLibraryCache::Stamp> stamps;
    std::shared_ptr<const UserLibraryCache::Presets> presets;
};

// Entries in order of use, the most recent last.
struct Shared
{
    std::mutex lock;
    std::vector<Entry> entries;
};

Shared& shared()
{
    // A function-local static is built once, on first use, and every caller in the process then
    // shares it.
    static Shared s;
    return s;
}

// Call with the lock held.
void eraseFolder (Shared& s, const juce::String& path)
{
    s.entries.erase (
        std::remove_if (s.entries.begin(), s.entries.end(), [&] (const Entry& e) { return e.folder == path; }),
        s.entries.end());
}

std::int64_t nanoseconds (const timespec& t)
{
    // Seconds are scaled to nanoseconds and added, so 2 s and 5 ns give 2000000005.
    return (std::int64_t)t.tv_sec * 1000000000 + (std::int64_t)t.tv_nsec;
}
} // namespace

std::vector<UserLibraryCache::Stamp> UserLibraryCache::stampsOf (const std::vector<juce::File>& files)
{
    std::vector<Stamp> stamps;
    stamps.reserve (files.size());
    for (const auto& file : files)
    {
        Stamp stamp;
        stamp.path = file.getFullPathName();
        struct stat info
        {
        };
        // A file that cannot be looked at keeps size -1, which no readable file has.
        if (::stat (stamp.path.toRawUTF8(), &info) == 0)
        {
            stamp.size = (std::int64_t)info.st_size;
            stamp.modifiedNs = nanoseconds (info.st_mtim);
            stamp.changedNs = nanoseconds (info.st_ctim);
            stamp.inode = (std::uint64_t)info.st_ino;
        }
        stamps.push_back (std::move (stamp));
    }
    // Sorting by path lets two listings of the same folder, in any order, compare equal element by
    // element in find.
    std::sort (stamps.begin(), stamps.end(), [] (const Stamp& a, const Stamp& b) { return a.path < b.path; });
    return stamps;
}

std::shared_ptr<const UserLibraryCache::Presets> UserLibraryCache::find (const juce::File& folder,
                                                                         const std::vector<Stamp>& stamps)
{
    auto& s = shared();
    const std::lock_guard<std::mutex> guard (s.lock);
    const auto path = folder.getFullPathName();
    const auto found =
        std::find_if (s.entries.begin(), s.entries.end(), [&] (const Entry& e) { return e.folder == path; });
    // Any added, missing or changed file makes the vectors differ, so the caller rereads the
    // folder.
    if (found == s.entries.end() || found->stamps != stamps)
        return nullptr;
    // Moves the hit to the end, keeping entries in order of use; back() is then the found entry.
    std::rotate (found, found + 1, s.entries.end());
    return s.entries.back().presets;
}

void UserLibraryCache::store (const juce::File& folder, std::vector<Stamp> stamps,
                              std::shared_ptr<const Presets> presets)
{
    auto& s = shared();
    const std::lock_guard<std::mutex> guard (s.lock);
    const auto path = folder.getFullPathName();
    // Removing the folder first keeps one entry per folder, so the size check below counts
    // distinct folders.
    eraseFolder (s, path);
    if (s.entries.size() >= maxFolders)
        s.entries.erase (s.entries.begin());
    s.entries.push_back ({path, std::move (stamps), std::move (presets)});
}

void UserLibraryCache::forget (const juce::File& folder)
{
    auto& s = shared();
    const std::lock_guard<std::mutex> guard (s.lock);
    eraseFolder (s, folder.getFullPathName());
}
} // namespace vesk
