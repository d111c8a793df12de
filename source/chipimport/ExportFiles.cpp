#include "chipimport/ExportFiles.h"

#include "presets/PresetPaths.h"

#include <cerrno>
#include <string_view>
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
// juce::File::createLegalFileName drops, shown as it is seen (visibleText), without the dots and white
// space it starts with (a leading dot would hide the file), then cut before a whole character and
// trimmed. Cleaning comes first, so that what is dropped takes no room from what is kept. Empty when
// nothing is left.
juce::String legalStem (const juce::String& name, size_t maxBytes)
{
    std::vector<juce::juce_wchar> legal;
    legal.reserve ((size_t)name.length() + 1);
    for (auto p = name.getCharPointer(); !p.isEmpty();)
        if (const auto c = p.getAndAdvance();
            std::u32string_view (U"\"#@,;:<>*^|?\\/").find ((char32_t)c) == std::u32string_view::npos)
            legal.push_back (c);
    const auto chars = visibleChars (textOf (legal, 0, legal.size()));

    size_t begin = 0;
    while (begin < chars.size() && (chars[begin] == '.' || juce::CharacterFunctions::isWhitespace (chars[begin])))
        ++begin;
    auto end = bytesFitting (chars, begin, chars.size(), maxBytes);
    while (end > begin && splitsCharacter (chars, end))
        --end;
    while (end > begin && juce::CharacterFunctions::isWhitespace (chars[end - 1]))
        --end;
    return textOf (chars, begin, end);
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
