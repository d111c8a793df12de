#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{

/** What an exporter did, beside the file it returns: a caller can tell "there was nothing to write"
    apart from "writing failed". */
enum class ExportStatus
{
    written,
    nothingToWrite,
    writeFailed
};

/** `folder` created with owner-only access when missing. Returns an empty File when it cannot be made, or when
    what stands there is not a real folder owned by this user (a link, a file, someone else's folder); a
    folder of ours that others may enter is closed to them first. */
juce::File ownPrivateFolder (const juce::File& folder);

/** The current user's private folder for exported files, "Brennik-<uid>" inside `parent`: created with
    owner-only access when missing. Returns an empty File when it cannot be made, or when what stands there
    is not a real folder owned by this user (a link, a file, someone else's folder). */
juce::File exportDirectoryIn (const juce::File& parent);

/** exportDirectoryIn the system's temporary folder. */
juce::File exportDirectory();

/** The file that an exporter writes: `name` made legal for a file name, plus `extension`, inside
    exportDirectory(). Legal means without the characters juce::File::createLegalFileName drops, cleaned
    of control and invisible characters as visibleText does, without leading dots and white space (the file
    is never hidden), trimmed, and cut before a whole character so that the name with its extension fits
    255 bytes; `fallbackName` stands in when nothing of `name` is left. A file of that name left from an
    earlier export is removed first. Returns an empty File when the folder is unavailable or the old file
    cannot be removed. */
juce::File freshExportFile (const juce::String& name, const juce::String& fallbackName, const juce::String& extension);

/** Where freshExportFile puts the file for these arguments, whether or not the folder can be made: for
    naming the target in a message when the export failed. */
juce::File exportFilePath (const juce::String& name, const juce::String& fallbackName, const juce::String& extension);

/** Opens `file` for writing from its first byte. Null when it cannot be opened, or when it already holds
    data (something recreated it after freshExportFile): an export never appends to an older file. */
std::unique_ptr<juce::FileOutputStream> openExportStream (const juce::File& file, size_t bufferSize);

} // namespace vesk
