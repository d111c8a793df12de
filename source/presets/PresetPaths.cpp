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

// Variation selectors, the Mongolian free variation selectors among them: they choose a form of the
// character before them and draw nothing of their own.
bool isVariationSelector (juce::juce_wchar c)
{
    return (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0xe0100 && c <= 0xe01ef) || (c >= 0x180b && c <= 0x180d) ||
           c == 0x180f;
}

// Everything else that draws nothing and takes no room: the combining grapheme joiner, the Hangul
// fillers, the inherent vowels of Khmer and the code points kept free for more such characters.
bool isBlankFiller (juce::juce_wchar c)
{
    return c == 0x34f || c == 0x115f || c == 0x1160 || c == 0x17b4 || c == 0x17b5 || c == 0x3164 || c == 0xffa0 ||
           (c >= 0xfff0 && c <= 0xfff8) || c == 0xe0000 || (c >= 0xe0002 && c <= 0xe001f) ||
           (c >= 0xe0080 && c <= 0xe00ff) || (c >= 0xe01f0 && c <= 0xe0fff);
}

bool drawsNothing (juce::juce_wchar c)
{
    return isInvisibleFormat (c) || isVariationSelector (c) || isBlankFiller (c);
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
    return !drawsNothing (c) &&
           ((c >= 0x600 && c < 0xe00) || (c >= 0x1000 && c < 0x10a0) || (c >= 0x1780 && c < 0x18b0) ||
            (c >= 0xfb50 && c < 0xfe00) || (c >= 0xfe70 && c < 0xfeff));
}

bool isIdeograph (juce::juce_wchar c)
{
    return (c >= 0x3400 && c < 0x4dc0) || (c >= 0x4e00 && c < 0xa000) || (c >= 0xf900 && c < 0xfb00) ||
           (c >= 0x20000 && c < 0x40000);
}

bool isTag (juce::juce_wchar c)
{
    return c >= 0xe0020 && c <= 0xe007f;
}

// Whether an invisible format character c, between before (already kept; variation selectors passed
// over) and after, joins what it stands between: a joiner in an emoji sequence or a joining script,
// or a tag of a flag (the black flag, its tags, the cancel tag).
bool joinsNeighbours (juce::juce_wchar before, juce::juce_wchar c, juce::juce_wchar after)
{
    if (c == 0x200d && isPictograph (before) && isPictograph (after))
        return true;
    if ((c == 0x200c || c == 0x200d) && isJoiningLetter (before) && isJoiningLetter (after))
        return true;
    return isTag (c) && (before == 0x1f3f4 || isTag (before));
}

// Whether the variation selector c chooses a form of the character kept right before it (followed
// by after): the emoji or text style of a pictograph or of a keycap's digit, a form of a symbol or an
// ideograph, a Mongolian or Myanmar letter's form. Anywhere else, and after another selector, it
// changes nothing that shows.
bool selectsFormOf (juce::juce_wchar before, juce::juce_wchar c, juce::juce_wchar after)
{
    if (c >= 0x180b && c <= 0x180f)
        return before >= 0x1820 && before < 0x18b0;
    if (c >= 0xe0100)
        return isIdeograph (before);
    if (c == 0xfe0e || c == 0xfe0f)
        return isPictograph (before) ||
               (((before >= '0' && before <= '9') || before == '#' || before == '*') && after == 0x20e3);
    return isPictograph (before) || isIdeograph (before) || (before >= 0x1000 && before < 0x10a0) ||
           (before >= 0xa840 && before < 0xa880);
}

// Whether a Hangul filler stands in a syllable made of jamo, where it takes the place of a missing
// leading consonant or vowel.
bool fillsSyllable (juce::juce_wchar before, juce::juce_wchar c, juce::juce_wchar after)
{
    if (c == 0x115f)
        return (after >= 0x1161 && after < 0x11a8) || (after >= 0xd7b0 && after < 0xd7c7);
    if (c == 0x1160)
        return (before >= 0x1100 && before < 0x115f) || (before >= 0xa960 && before < 0xa97d);
    return false;
}

// Whether a character that draws nothing by itself still does something where it stands.
bool actsWhereItStands (const std::vector<juce::juce_wchar>& kept, juce::juce_wchar lastBase, juce::juce_wchar c,
                        juce::juce_wchar after)
{
    const auto before = kept.empty() ? juce::juce_wchar (0) : kept.back();
    if (isVariationSelector (c))
        return !isVariationSelector (before) && selectsFormOf (before, c, after);
    if (isBlankFiller (c))
        return fillsSyllable (before, c, after);
    return joinsNeighbours (lastBase, c, after);
}

size_t utf8Bytes (juce::juce_wchar c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}
} // namespace

std::vector<juce::juce_wchar> visibleChars (const juce::String& text)
{
    std::vector<juce::juce_wchar> out;
    out.reserve ((size_t)text.length() + 1);
    // The last character kept that is not a variation selector: what a joiner after selectors joins.
    // Kept here, so that no character looks back over the ones before it.
    juce::juce_wchar lastBase = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isControl (c))
        {
            if (!out.empty() && !juce::CharacterFunctions::isWhitespace (out.back()))
                out.push_back (lastBase = ' ');
            continue;
        }
        if (isNoCharacter (c) || (drawsNothing (c) && !actsWhereItStands (out, lastBase, c, *p)))
            continue;
        out.push_back (c);
        if (!isVariationSelector (c))
            lastBase = c;
    }
    return out;
}

juce::String textOf (const std::vector<juce::juce_wchar>& chars, size_t begin, size_t end)
{
    std::vector<juce::juce_wchar> text (chars.begin() + (std::ptrdiff_t)begin, chars.begin() + (std::ptrdiff_t)end);
    text.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (text.data()));
}

juce::String visibleText (const juce::String& text)
{
    const auto chars = visibleChars (text);
    return textOf (chars, 0, chars.size());
}

size_t bytesFitting (const std::vector<juce::juce_wchar>& chars, size_t begin, size_t end, size_t maxBytes)
{
    size_t bytes = 0;
    auto n = begin;
    for (; n < end && bytes + utf8Bytes (chars[n]) <= maxBytes; ++n)
        bytes += utf8Bytes (chars[n]);
    return n;
}

namespace
{
bool isFileNameUnsafe (juce::juce_wchar c)
{
    return std::u32string_view (U"/\\\"*:<>?|").find ((char32_t)c) != std::u32string_view::npos;
}

// A name shown as it is seen (visibleText), with the characters no file name should hold replaced,
// white space trimmed, then cut to maxBytes and trailing dots dropped. Cleaning comes first, so
// that what is dropped takes no room from what is kept.
juce::String cleanName (const juce::String& name, size_t maxBytes)
{
    auto chars = visibleChars (name);
    for (auto& c : chars)
        if (isFileNameUnsafe (c))
            c = '_';

    // Trim white space at both ends, then drop trailing dots (white space they uncover stays).
    size_t begin = 0;
    while (begin < chars.size() && juce::CharacterFunctions::isWhitespace (chars[begin]))
        ++begin;
    auto end = bytesFitting (chars, begin, chars.size(), maxBytes);
    while (end > begin && juce::CharacterFunctions::isWhitespace (chars[end - 1]))
        --end;
    while (end > begin && chars[end - 1] == '.')
        --end;
    if (begin == end)
        return "Untitled";
    return textOf (chars, begin, end);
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
        // Cleaned whole, then cut: what cleaning drops takes no room from what is kept.
        const auto piece = juce::String (start, p).trim();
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
