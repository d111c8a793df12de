#include "chipimport/ExportFiles.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk
{

namespace
{
juce::File exportFolderIn (const juce::File& parent)
{
    return parent.getChildFile ("Brennik-" + juce::String ((juce::uint64)::getuid()));
}

juce::File exportFileIn (const juce::File& folder, const juce::String& name, const juce::String& fallbackName,
                         const juce::String& extension)
{
    return folder.getChildFile (juce::File::createLegalFileName (name.isEmpty() ? fallbackName : name) + extension);
}
} // namespace

juce::File ownPrivateFolder (const juce::File& folder)
{
    const auto uid = ::getuid();
    const auto path = folder.getFullPathName().toRawUTF8();

    if (::mkdir (path, S_IRWXU) != 0 && errno != EEXIST)
        return {};

    // lstat, so that a link planted under this name is refused rather than followed.
    struct stat info = {};
    if (::lstat (path, &info) != 0 || !S_ISDIR (info.st_mode) || info.st_uid != uid)
        return {};

    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod (path, S_IRWXU) != 0)
        return {};

    return folder;
}

juce::File exportDirectoryIn (const juce::File& parent)
{
    if (parent == juce::File())
        return {};

    return ownPrivateFolder (exportFolderIn (parent));
}

juce::File exportDirectory()
{
    return exportDirectoryIn (juce::File::getSpecialLocation (juce::File::tempDirectory));
}

juce::File freshExportFile (const juce::String& name, const juce::String& fallbackName, const juce::String& extension)
{
    const auto folder = exportDirectory();
    if (folder == juce::File())
        return {};

    const auto file = exportFileIn (folder, name, fallbackName, extension);
    if (file.exists() || file.isSymbolicLink())
        file.deleteFile();

    if (file.exists() || file.isSymbolicLink())
        return {};

    return file;
}

juce::File exportFilePath (const juce::String& name, const juce::String& fallbackName, const juce::String& extension)
{
    return exportFileIn (exportFolderIn (juce::File::getSpecialLocation (juce::File::tempDirectory)), name,
                         fallbackName, extension);
}

std::unique_ptr<juce::FileOutputStream> openExportStream (const juce::File& file, size_t bufferSize)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, bufferSize);
    if (stream->failedToOpen() || stream->getPosition() != 0)
        return nullptr;
    return stream;
}

} // namespace vesk
