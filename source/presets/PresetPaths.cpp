#include "presets/PresetPaths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace vesk
{
namespace
{
// The deepest group path kept.
constexpr int maxGroupLevels = 16;

bool onlyDots (const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly (".");
}

// The real path of the file, or of its deepest existing ancestor followed by the rest.
juce::String resolvedPath (const juce::File& file)
{
    juce::String rest;
    auto f = file;
    for (;;)
    {
        char buffer[PATH_MAX];
        if (::realpath (f.getFullPathName().toRawUTF8(), buffer) != nullptr)
        {
            juce::String real = juce::String::fromUTF8 (buffer);
            if (rest.isEmpty())
                return real;
            return (real == "/" ? juce::String() : real) + "/" + rest;
        }
        const auto parent = f.getParentDirectory();
        if (parent == f)
            return {};
        rest = rest.isEmpty() ? f.getFileName() : f.getFileName() + "/" + rest;
        f = parent;
    }
}
} // namespace

juce::String cutToBytes (const juce::String& text, size_t maxBytes)
{
    const auto* utf8 = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    if (size <= maxBytes)
        return text;
    auto cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char> (utf8[cut]) & 0xc0) == 0x80)
        --cut;
    return juce::String::fromUTF8 (utf8, (int)cut);
}

namespace
{
bool isControl (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

// What UTF-8 cannot carry: halves of UTF-16 pairs and anything past the last plane.
bool isNoCharacter (juce::juce_wchar c)
{
    return (c >= 0xd800 && c < 0xe000) || c > 0x10ffff;
}

// Format characters that draw nothing: direction marks, embeddings, overrides and isolates, zero-width
// spaces, joiners and word joiners, invisible operators, byte-order marks, soft hyphens, annotation
// and beam controls, and tags. The number signs of Arabic and the hieroglyph controls are left: they
// shape what is drawn.
bool isInvisibleFormat (juce::juce_wchar c)
{
    return c == 0xad || c == 0x61c || c == 0x180e || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2060 && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb) ||
           (c >= 0x1bca0 && c <= 0x1bca3) || (c >= 0x1d173 && c <= 0x1d17a) || c == 0xe0001 ||
           (c >= 0xe0020 && c <= 0xe007f);
}

bool isPictograph (juce::juce_wchar c)
{
    return (c >= 0x2190 && c < 0x2c00) || (c >= 0x1f000 && c < 0x1fb00) || c == 0xa9 || c == 0xae || c == 0x203c ||
           c == 0x2049 || c == 0x2122 || c == 0x2139 || c == 0x3030 || c == 0x303d || c == 0x3297 || c == 0x3299;
}

// Letters of the scripts whose writing a zero-width joiner or non-joiner changes: Arabic and its
// neighbours, the Indic scripts, Myanmar, Khmer and Mongolian.
bool isJoiningLetter (juce::juce_wchar c)
{
    return !isInvisibleFormat (c) &&
           ((c >= 0x600 && c < 0xe00) || (c >= 0x1000 && c < 0x10a0) || (c >= 0x1780 && c < 0x18b0) ||
            (c >= 0xfb50 && c < 0xfe00) || (c >= 0xfe70 && c < 0xfeff));
}

bool isTag (juce::juce_wchar c)
{
    return c >= 0xe0020 && c <= 0xe007f;
}

// Whether an invisible format character c, between before (already kept; emoji variation
// selectors passed over) and after, joins what it stands between: a joiner in an emoji sequence or
// a joining script, or a tag of a flag (the black flag, its tags, the cancel tag).
bool joinsNeighbours (juce::juce_wchar before, juce::juce_wchar c, juce::juce_wchar after)
{
    if (c == 0x200d && isPictograph (before) && isPictograph (after))
        return true;
    if ((c == 0x200c || c == 0x200d) && isJoiningLetter (before) && isJoiningLetter (after))
        return true;
    return isTag (c) && (before == 0x1f3f4 || isTag (before));
}
} // namespace

juce::String visibleText (const juce::String& text)
{
    std::vector<juce::juce_wchar> out;
    out.reserve ((size_t)text.length() + 1);
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isControl (c))
        {
            if (!out.empty() && !juce::CharacterFunctions::isWhitespace (out.back()))
                out.push_back (' ');
            continue;
        }
        if (isNoCharacter (c))
            continue;
        if (isInvisibleFormat (c))
        {
            auto before = out.rbegin();
            while (before != out.rend() && (*before == 0xfe0e || *before == 0xfe0f))
                ++before;
            if (before == out.rend() || !joinsNeighbours (*before, c, *p))
                continue;
        }
        out.push_back (c);
    }
    out.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (out.data()));
}

namespace
{
// A name cut to maxBytes, shown as it is seen (visibleText), with the characters no file name
// should hold replaced, white space trimmed and trailing dots dropped.
juce::String cleanName (const juce::String& name, size_t maxBytes)
{
    // Built in one buffer: appending to a string one character at a time copies it each time.
    const auto capped = visibleText (cutToBytes (name, maxBytes));
    std::vector<juce::juce_wchar> out;
    out.reserve ((size_t)capped.length() + 1);
    for (auto p = capped.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        out.push_back (std::u32string_view (U"/\\\"*:<>?|").find ((char32_t)c) != std::u32string_view::npos
                           ? (juce::juce_wchar)'_'
                           : c);
    }

    // Trim white space at both ends, then drop trailing dots (white space they uncover stays).
    size_t begin = 0, end = out.size();
    while (begin < end && juce::CharacterFunctions::isWhitespace (out[begin]))
        ++begin;
    while (end > begin && juce::CharacterFunctions::isWhitespace (out[end - 1]))
        --end;
    while (end > begin && out[end - 1] == '.')
        --end;
    if (begin == end)
        return "Untitled";

    out.resize (end);
    out.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (out.data() + begin));
}
} // namespace

juce::String sanitizeFilename (const juce::String& name)
{
    return cleanName (name, maxStemBytes);
}

juce::String sanitizeGroupPath (const juce::String& path)
{
    juce::StringArray kept;
    auto p = path.getCharPointer();
    while (!p.isEmpty() && kept.size() < maxGroupLevels)
    {
        const auto start = p;
        while (!p.isEmpty() && *p != '/' && *p != '\\')
            ++p;
        // The piece is cut before it is cleaned, so a huge one costs no more than its bytes.
        const auto piece = cutToBytes (juce::String (start, p), maxFileNameBytes).trim();
        if (!p.isEmpty())
            ++p;
        if (piece.isEmpty() || onlyDots (piece))
            continue;
        kept.add (cleanName (piece, maxFileNameBytes));
    }
    return kept.joinIntoString ("/");
}

bool nameIsTaken (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 || errno != ENOENT;
}

juce::File uniqueImportFile (const juce::File& folder, const juce::String& stem)
{
    int nextNumber = 2;
    return uniqueImportFile (folder, stem, nextNumber);
}

juce::String numberedStem (const juce::String& stem, int number)
{
    const auto suffix = " " + juce::String (number);
    return cutToBytes (stem, maxStemBytes - suffix.getNumBytesAsUTF8()) + suffix;
}

juce::File uniqueImportFile (const juce::File& folder, const juce::String& stem, int& nextNumber)
{
    if (nextNumber <= 2)
    {
        nextNumber = 2;
        const auto plain = childFile (folder, stem + ".xml");
        if (!nameIsTaken (plain))
            return plain;
    }
    for (const int last = nextNumber + maxNameTries; nextNumber < last; ++nextNumber)
    {
        const auto candidate = childFile (folder, numberedStem (stem, nextNumber) + ".xml");
        if (!nameIsTaken (candidate))
        {
            ++nextNumber;
            return candidate;
        }
    }
    return {};
}

juce::File groupDir (const juce::File& base, const juce::String& group)
{
    juce::StringArray pieces;
    pieces.addTokens (group, "/", "");

    auto dir = base;
    for (const auto& piece : pieces)
    {
        if (piece.isEmpty() || piece == "." || piece == "..")
            continue;
        dir = childFile (dir, piece);
    }
    return dir;
}

juce::File childFile (const juce::File& folder, const juce::String& name)
{
    auto base = folder.getFullPathName();
    if (!base.endsWithChar ('/'))
        base << '/';
    return juce::File (base + name.replaceCharacter ('/', '_'));
}

bool liesInside (const juce::File& file, const juce::File& folder, bool allowSame)
{
    const auto realFolder = resolvedPath (folder);
    const auto realFile = resolvedPath (file);
    if (realFolder.isEmpty() || realFile.isEmpty())
        return false;
    if (realFile == realFolder)
        return allowSame;
    return realFile.startsWith (realFolder == "/" ? realFolder : realFolder + "/");
}

juce::String relativePath (const juce::File& file, const juce::File& folder)
{
    return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
}

int compareIgnoringCase (const juce::String& a, const juce::String& b)
{
    auto pa = a.getCharPointer();
    auto pb = b.getCharPointer();
    for (;;)
    {
        const auto ca = juce::CharacterFunctions::toUpperCase (pa.getAndAdvance());
        const auto cb = juce::CharacterFunctions::toUpperCase (pb.getAndAdvance());
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}
} // namespace vesk
