#include "presets/NewFileBatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk
{
NewFileBatch::~NewFileBatch()
{
    for (auto& file : files)
        drop (file);
    for (const auto& [device, fd] : fileSystems)
        ::close (fd);
}

int NewFileBatch::stage (const juce::XmlElement& root, const juce::File& target)
{
    if (synced)
        return -1;

    const auto folder = target.getParentDirectory().getFullPathName();
    struct stat info
    {
    };
    if (::stat (folder.toRawUTF8(), &info) != 0)
        return -1;
    if (fileSystems.count (info.st_dev) == 0)
    {
        const int fd = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        fileSystems.emplace (info.st_dev, fd);
    }

    const auto temp = xmlfile::writeTemporary (root, target, false);
    if (temp == juce::File())
        return -1;
    files.push_back ({temp, info.st_dev});
    return (int)files.size() - 1;
}

xmlfile::NewFile NewFileBatch::place (int staged, const juce::File& target)
{
    syncStaged();
    if (staged < 0 || staged >= (int)files.size() || files[(size_t)staged].temp == juce::File())
        return xmlfile::NewFile::failed;

    auto& file = files[(size_t)staged];
    const auto outcome = xmlfile::placeTemporary (file.temp, target);
    if (outcome != xmlfile::NewFile::taken)
        file.temp = juce::File();
    return outcome;
}

void NewFileBatch::syncStaged()
{
    if (synced)
        return;
    synced = true;

    // One sync for each file system; where that fails (or the system lacks it), each file on it
    // is synced alone, and one that fails then is dropped.
    for (const auto& [device, fd] : fileSystems)
    {
        if (::syncfs (fd) == 0)
            continue;
        for (auto& file : files)
        {
            if (file.device != device || file.temp == juce::File())
                continue;
            const int fileFd = ::open (file.temp.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
            const bool ok = fileFd >= 0 && ::fsync (fileFd) == 0;
            if (fileFd >= 0)
                ::close (fileFd);
            if (!ok)
                drop (file);
        }
    }
}

void NewFileBatch::finish()
{
    if (!synced)
        return;
    for (const auto& [device, fd] : fileSystems)
        ::syncfs (fd);
}

void NewFileBatch::drop (Staged& file)
{
    if (file.temp != juce::File())
        ::unlink (file.temp.getFullPathName().toRawUTF8());
    file.temp = juce::File();
}
} // namespace vesk
