/*
 * Writes many new files with a single sync to disk. stage() first opens one folder on each file
 * system a target lies on, then writes the document to a temporary file beside its target. The
 * first place() runs syncStaged(), which puts the data of every staged file on disk, and then
 * gives that file its name. finish() syncs again, so the new names last too. The calls must come
 * in this order: once place() has been called, stage() refuses, and finish() does nothing unless
 * place() ran. The destructor removes every temporary file that never got a name and closes the
 * open folders.
 */
#include "presets/NewFileBatch.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk
{
NewFileBatch::~NewFileBatch()
{
    // drop() with 0 keeps any error already recorded. A temporary is still set only for files that
    // were never placed or dropped, including those whose place() gave taken.
    for (auto& file : files)
        drop (file, 0);
    for (const auto& [device, fd] : fileSystems)
        ::close (fd);
}

int NewFileBatch::stage (const juce::XmlElement& root, const juce::File& target)
{
    // A file staged after the one sync would never be put on disk before it got its name, so
    // staging stops from then on.
    if (synced)
        return -1;

    const auto folder = target.getParentDirectory().getFullPathName();
    struct stat info
    {
    };
    // Reset here, so that stageError() speaks only of this call.
    lastStageError = 0;
    if (::stat (folder.toRawUTF8(), &info) != 0)
    {
        lastStageError = errno;
        return -1;
    }
    // One open folder serves each device. Targets in two folders on the same file system share the
    // first folder opened there.
    if (fileSystems.count (info.st_dev) == 0)
    {
        const int fd = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
        {
            lastStageError = errno;
            return -1;
        }
        fileSystems.emplace (info.st_dev, fd);
    }

    const auto temp = xmlfile::writeTemporary (root, target, false);
    if (temp == juce::File())
    {
        // errno is taken as the failed write left it.
        lastStageError = errno;
        return -1;
    }
    files.push_back ({temp, info.st_dev, {}, 0});
    // The number is the file's index in files. It stays valid because files only grows.
    return (int)files.size() - 1;
}

xmlfile::NewFile NewFileBatch::place (int staged, const juce::File& target)
{
    // Only the first call syncs. Later calls return at once.
    syncStaged();
    // Dropped and already placed files have an empty temp, so placing them again gives failed.
    if (staged < 0 || staged >= (int)files.size() || files[(size_t)staged].temp == juce::File())
        return xmlfile::NewFile::failed;

    auto& file = files[(size_t)staged];
    const auto outcome = xmlfile::placeTemporary (file.temp, target);
    if (outcome == xmlfile::NewFile::written)
        file.placed = target;
    else if (outcome == xmlfile::NewFile::failed)
        file.error = errno;
    // written and failed both clear temp, so the destructor leaves that path alone; taken keeps
    // the file staged for another name.
    if (outcome != xmlfile::NewFile::taken)
        file.temp = juce::File();
    return outcome;
}

int NewFileBatch::error (int staged) const
{
    // A number out of range gives 0, the same as a file with no failure.
    return staged >= 0 && staged < (int)files.size() ? files[(size_t)staged].error : 0;
}

void NewFileBatch::syncStaged()
{
    if (synced)
        return;
    // Set before syncing, so that even a failed sync is not tried again and stage() stays closed.
    synced = true;

    // One sync for each file system; where that fails (or the system lacks it), each file on it
    // is synced alone, and one that fails then is dropped.
    for (const auto& [device, fd] : fileSystems)
    {
        // Success covers every staged file on this device.
        if (xmlfile::diskCalls().syncfs (fd) == 0)
            continue;
        for (auto& file : files)
        {
            if (file.device != device || file.temp == juce::File())
                continue;
            const int fileFd = ::open (file.temp.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
            const bool ok = fileFd >= 0 && xmlfile::diskCalls().fsync (fileFd) == 0;
            // Taken before close(), which may change errno.
            const int failure = errno;
            if (fileFd >= 0)
                ::close (fileFd);
            // drop() removes the temporary and clears temp, so a later place() of this file gives
            // failed, with this errno in error().
            if (!ok)
                drop (file, failure);
        }
    }
}

std::vector<int> NewFileBatch::finish()
{
    std::vector<int> lost;
    // Nothing has been given a name before the sync, so there is nothing to lose.
    if (!synced)
        return lost;

    // Where the sync of a whole file system fails, the folders that got names are synced one by
    // one; the names in a folder whose sync fails are taken back.
    for (const auto& [device, fd] : fileSystems)
    {
        if (xmlfile::diskCalls().syncfs (fd) == 0)
            continue;
        // A set, so that each folder is synced once, however many files it got.
        std::set<juce::String> folders;
        for (const auto& file : files)
            if (file.device == device && file.placed != juce::File())
                folders.insert (file.placed.getParentDirectory().getFullPathName());
        for (const auto& folder : folders)
        {
            const int folderFd = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folderFd >= 0 && xmlfile::diskCalls().fsync (folderFd) == 0)
            {
                ::close (folderFd);
                continue;
            }
            const int failure = errno;
            if (folderFd >= 0)
                ::close (folderFd);
            // Every name placed in the failed folder is taken back. Its index goes to the caller,
            // and error() reports the failure.
            for (size_t i = 0; i < files.size(); ++i)
            {
                auto& file = files[i];
                if (file.device != device || file.placed == juce::File() ||
                    file.placed.getParentDirectory().getFullPathName() != folder)
                    continue;
                ::unlink (file.placed.getFullPathName().toRawUTF8());
                file.placed = juce::File();
                file.error = failure;
                lost.push_back ((int)i);
            }
        }
    }
    return lost;
}

void NewFileBatch::drop (Staged& file, int error)
{
    // An already cleared entry is only given its error.
    if (file.temp != juce::File())
        ::unlink (file.temp.getFullPathName().toRawUTF8());
    file.temp = juce::File();
    if (error != 0)
        file.error = error;
}
} // namespace vesk
