#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vesk
{
// The longest name a file system takes for one entry, and the longest stem that leaves room
// for ".xml" after it.
constexpr size_t maxFileNameBytes = 255;
constexpr size_t maxStemBytes = maxFileNameBytes - 4;

// How many names a search for a free one tries before it gives up.
constexpr int maxNameTries = 10000;

// The text cut to at most maxBytes of UTF-8, at a character boundary.
juce::String cutToBytes (const juce::String& text, size_t maxBytes);

// The text as it shows: a control character or line or paragraph separator becomes a blank (none
// next to another white space), and what hides in a name or makes it show as another is dropped:
// direction marks, embeddings, overrides and isolates, invisible format characters, fillers that
// draw nothing, and what UTF-8 cannot carry. What acts where it stands stays: joiners inside an emoji
// sequence and between letters of the scripts that join theirs, a variation selector right after a
// character it gives another form (an emoji, a symbol, an ideograph, a Mongolian letter), a Hangul
// filler inside a syllable of jamo. Takes time in proportion to the text's length.
juce::String visibleText (const juce::String& text);

// visibleText as code points.
std::vector<juce::juce_wchar> visibleChars (const juce::String& text);

// The code points from begin up to end as text.
juce::String textOf (const std::vector<juce::juce_wchar>& chars, size_t begin, size_t end);

// Where the longest run of chars from begin (up to end) that fits maxBytes of UTF-8 ends.
size_t bytesFitting (const std::vector<juce::juce_wchar>& chars, size_t begin, size_t end, size_t maxBytes);

// The file-name stem under which a preset of this name is stored (without ".xml"): the name as it
// shows (visibleText), then cut to maxStemBytes.
juce::String sanitizeFilename (const juce::String& name);

// "<stem> <number>", with the stem cut so that the whole stays within maxStemBytes.
juce::String numberedStem (const juce::String& stem, int number);

// A clean group path ("a/b") from typed or stored text; empty when nothing usable is left.
juce::String sanitizeGroupPath (const juce::String& path);

// Whether anything at all lies at that name: a file, a folder, or a link, also one that leads
// nowhere. A name is free only when this is false.
bool nameIsTaken (const juce::File& file);

// The first free "<stem>.xml", "<stem> 2.xml", ... in a folder (numbered stems cut to fit);
// creates nothing, and gives an empty file after maxNameTries taken names.
juce::File uniqueImportFile (const juce::File& folder, const juce::String& stem);

// The same for a run of names: numbered candidates start at nextNumber (the plain stem is tried
// only while it is 2 or less), and nextNumber is left past the one taken, so each name of a run
// of equal ones costs one look at the disk. A name found free may be taken by another process
// before it is written: write with xmlfile::writeNew and take the next name when it is.
juce::File uniqueImportFile (const juce::File& folder, const juce::String& stem, int& nextNumber);

// The folder of a group path below base; pieces that are empty, "." or ".." are skipped and
// every other piece is taken literally as one folder name.
juce::File groupDir (const juce::File& base, const juce::String& group);

// The entry called name directly inside folder, with name never read as a path of its own
// (no "~" expansion, no absolute paths, no parent steps).
juce::File childFile (const juce::File& folder, const juce::String& name);

// Whether file lies inside folder (or is folder itself, when allowSame) once symbolic links
// of both, and of the file's deepest existing ancestor, are resolved.
bool liesInside (const juce::File& file, const juce::File& folder, bool allowSame);

// The path of file relative to folder with '/' separators.
juce::String relativePath (const juce::File& file, const juce::File& folder);

// Orders texts by their characters converted to upper case, by code point.
int compareIgnoringCase (const juce::String& a, const juce::String& b);
} // namespace vesk
