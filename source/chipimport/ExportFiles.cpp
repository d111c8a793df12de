#include "chipimport/ExportFiles.h"

#include "presets/PresetPaths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk
{

namespace
{
juce::File exportFolderIn (const juce::File& parent)
{
    return parent.getChildFile ("Brennik-" + juce::String ((juce::uint64)::getuid()));
}

// Characters drawn as part of the one before them: combining marks of the general blocks, joiners,
// variation selectors, skin tones and emoji tags. Marks in the blocks of single scripts are not
// known here; a cut before one of them leaves its letter bare.
bool joinsPrevious (juce::juce_wchar c)
{
    return (c >= 0x300 && c < 0x370) || (c >= 0x1ab0 && c < 0x1b00) || (c >= 0x1dc0 && c < 0x1e00) ||
           (c >= 0x20d0 && c < 0x2100) || (c >= 0xfe20 && c < 0xfe30) || c == 0x200c || c == 0x200d ||
           (c >= 0xfe00 && c < 0xfe10) || (c >= 0xe0100 && c < 0xe01f0) || (c >= 0x1f3fb && c < 0x1f400) ||
           (c >= 0xe0020 && c < 0xe0080);
}

bool isRegionalIndicator (juce::juce_wchar c)
{
    return c >= 0x1f1e6 && c < 0x1f200;
}

// Whether ending a name before chars[n] would split what shows as one character: a letter from
// its marks, an emoji from the one a joiner ties it to, or a flag's two letters.
bool splitsCharacter (const std::vector<juce::juce_wchar>& chars, size_t n)
{
    if (n == 0 || n >= chars.size())
        return false;
    if (joinsPrevious (chars[n]) || chars[n - 1] == 0x200d)
        return true;
    if (!isRegionalIndicator (chars[n]))
        return false;
    size_t before = 0;
    while (before < n && isRegionalIndicator (chars[n - 1 - before]))
        ++before;
    return before % 2 == 1;
}

// The name as a file-name stem of at most maxBytes of UTF-8: without the characters that
// juce::File::createLegalFileName drops, shown as it is seen (visibleText), trimmed, cut before a
// whole character. Empty when nothing is left.
juce::String legalStem (const juce::String& name, size_t maxBytes)
{
    const auto visible = visibleText (name.removeCharacters ("\"#@,;:<>*^|?\\/"));
    std::vector<juce::juce_wchar> chars;
    chars.reserve ((size_t)visible.length() + 1);
    for (auto p = visible.getCharPointer(); !p.isEmpty();)
        chars.push_back (p.getAndAdvance());

    const auto trimmedEnd = [&chars] (size_t end)
    {
        while (end > 0 && juce::CharacterFunctions::isWhitespace (chars[end - 1]))
            --end;
        return end;
    };
    size_t begin = 0;
    while (begin < chars.size() && juce::CharacterFunctions::isWhitespace (chars[begin]))
        ++begin;
    chars.erase (chars.begin(), chars.begin() + (std::ptrdiff_t)begin);
    const auto size = trimmedEnd (chars.size());
    chars.resize (size);
    chars.push_back (0);

    auto end = (size_t)cutToBytes (juce::String (juce::CharPointer_UTF32 (chars.data())), maxBytes).length();
    while (end < size && splitsCharacter (chars, end))
        --end;
    chars.resize (trimmedEnd (end));
    chars.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (chars.data()));
}

juce::File exportFileIn (const juce::File& folder, const juce::String& name, const juce::String& fallbackName,
                         const juce::String& extension)
{
    const auto room = maxFileNameBytes - juce::jmin (maxFileNameBytes, extension.getNumBytesAsUTF8());
    auto stem = legalStem (name, room);
    if (stem.isEmpty())
        stem = legalStem (fallbackName, room);
    // A leading "~" would make the framework read the name as a home folder.
    return childFile (folder, stem + extension);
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
