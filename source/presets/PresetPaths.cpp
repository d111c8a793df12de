#include "presets/PresetPaths.h"

#include <climits>
#include <cstdlib>

namespace vesk
{
namespace
{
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

juce::String sanitizeFilename (const juce::String& name)
{
    juce::String out;
    for (auto p = name.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        out << (juce::String ("/\\\"*:<>?|").containsChar (c) ? (juce::juce_wchar)'_' : c);
    }

    out = out.trim();
    while (out.endsWithChar ('.'))
        out = out.dropLastCharacters (1);

    return out.isEmpty() ? juce::String ("Untitled") : out;
}

juce::String sanitizeGroupPath (const juce::String& path)
{
    const auto unified = path.trim().replaceCharacter ('\\', '/');
    juce::StringArray pieces;
    pieces.addTokens (unified, "/", "");

    juce::StringArray kept;
    for (auto piece : pieces)
    {
        piece = piece.trim();
        if (piece.isEmpty() || onlyDots (piece))
            continue;
        kept.add (sanitizeFilename (piece));
    }
    return kept.joinIntoString ("/");
}

juce::File uniqueImportFile (const juce::File& folder, const juce::String& stem)
{
    auto candidate = childFile (folder, stem + ".xml");
    for (int n = 2; candidate.existsAsFile(); ++n)
        candidate = childFile (folder, stem + " " + juce::String (n) + ".xml");
    return candidate;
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
