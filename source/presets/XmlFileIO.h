#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <sys/types.h>

namespace vesk
{
// Reading and writing the library's XML files. Files may come from anywhere, so they are
// read as bounded text and parsed without any document type or entity processing, and
// every write goes to a temporary file beside the target that then replaces it.
namespace xmlfile
{
constexpr juce::int64 maxPresetBytes = 1 << 20;
constexpr juce::int64 maxFavoritesBytes = 4 << 20;
constexpr juce::int64 maxBankBytes = 64 << 20;

// Our own documents nest only a few levels; deeper text is refused before the (recursive)
// parser ever sees it.
constexpr int maxNestingDepth = 64;

// Whether the text's elements nest at most maxNestingDepth levels deep, measured the way the
// parser reads them; text the measurement cannot follow counts as too deep.
bool withinNestingLimit (const juce::String& text);

// Parses a document from text; null when it is not well-formed, declares a document type or
// entities, or nests deeper than maxNestingDepth. Every XML text the plug-in reads, from files
// or from a host's state, goes through here.
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);

// Parses UTF-8 or UTF-16 bytes as parseText does. UTF-16 has a byte-order mark or, without one,
// starts with "<" (its byte order told by that character).
std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t size);

// The length of the text at data without the NULs that end it: whole two-byte units when the text
// is UTF-16 as parseBytes tells it, single bytes otherwise.
size_t lengthWithoutTrailingNuls (const void* data, size_t size);

// Reads a regular file of at most maxBytes and parses it; null on any failure.
std::unique_ptr<juce::XmlElement> read (const juce::File& file, juce::int64 maxBytes);

// Writes the element as a document (declaration, CR LF lines, two-space indent) to a
// temporary file in the target's folder and renames it over the target. On failure the
// target is left as it was and no temporary file remains.
bool writeAtomically (const juce::XmlElement& root, const juce::File& target);

// What writeNew did: wrote the file, found the name taken (nothing written), or failed.
// unsupported is only used inside: the file system lacks one way of creating a name.
enum class NewFile
{
    written,
    taken,
    failed,
    unsupported
};

// The first way writeNew tries; each falls back to the next where the file system lacks it.
enum class NewFileMethod
{
    rename,         // rename without replacing
    link,           // hard link, then the temporary name is removed
    exclusiveCreate // the target itself opened for exclusive creation and written
};

// Writes the element as writeAtomically does, but to a name that nothing may hold yet: an
// existing file (or a file another process creates meanwhile) is never replaced. On failure
// or a taken name nothing is left behind; a failure leaves its cause in errno.
NewFile writeNew (const juce::XmlElement& root, const juce::File& target, NewFileMethod method = NewFileMethod::rename);

// writeNew's two steps on their own, for callers that sync many files at once. First the
// document goes to a fresh temporary file beside target (hidden, and not named ".xml"), synced
// to disk when sync is true; empty on failure, with nothing left behind and the cause in errno.
// Whatever lies at target is not looked at.
juce::File writeTemporary (const juce::XmlElement& root, const juce::File& target, bool sync);

// Then the temporary file, whose data must be on disk by now, takes the name target without
// replacing anything, trying the methods from method on. Written: the temporary file is gone;
// taken: it stays for another name; failed: it is removed, with the cause in errno.
NewFile placeTemporary (const juce::File& temp, const juce::File& target, NewFileMethod method = NewFileMethod::rename);

// The temporary files above are named "." + the target's name (cut to fit) + ".tmp-" + the writing
// process's id, the time of writing (seconds since 1970, eight digits) and a random part of twelve
// digits, each in lower-case hexadecimal and joined by '-'. Whether a name has exactly that form, or
// the older one without the time, for a target named as ours are (".xml", ".veskpreset",
// ".veskbank") or cut to the longest name the file system takes.
bool isTemporaryName (const juce::String& name);

// How long any write of the library could hold a temporary file, with a wide margin: a bank import
// of the most entries takes well under a minute even on a slow disk. A temporary file older than
// this is not of a running write.
constexpr juce::int64 maxWriteSeconds = 60 * 60;

// Whether file is a regular file named as a temporary file that no running write owns: its own
// modification time and, in the newer form, the time its name carries both lie more than
// maxWriteSeconds before now, and the process its name carries does not run on this machine. A
// process of another machine, or one whose id this machine cannot see, is protected by the times
// alone.
bool isAbandonedTemporary (const juce::File& file, juce::int64 nowSeconds);

// The calls through which the files here reach the disk. Tests put in ones that fail as a full
// disk or a failing sync does, or that count what is read; everything else uses the system's.
struct DiskCalls
{
    ssize_t (*write) (int fd, const void* data, size_t size);
    int (*fsync) (int fd);
    int (*syncfs) (int fd);
    // Every read of a whole file by read(): regularfile::readPrefix.
    std::optional<juce::MemoryBlock> (*readFile) (const juce::File& file, size_t maxBytes);
};
DiskCalls& diskCalls();

// The number at the start of text as the framework reads it (0 when there is none), except
// that an exponent of more than six digits, which overflows the framework's reader, gives
// infinity or zero, as its size says, without reaching it.
double readNumber (const juce::String& text);

// The element name comparison used by every reader: letter case does not matter.
bool hasTag (const juce::XmlElement& e, const juce::String& name);
} // namespace xmlfile
} // namespace vesk
