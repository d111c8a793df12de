#pragma once

#include "presets/XmlFileIO.h"

#include <map>
#include <sys/types.h>
#include <vector>

namespace vesk
{
// Many new files written with one sync to disk for all of them, where xmlfile::writeNew syncs
// each one: a sync costs milliseconds on a busy disk, so thousands of them would hold the message
// thread for minutes. Every document first goes to a temporary file in its folder; the first
// place() puts the data of all of them on disk at once, and only then does each get its name. So a
// name never shows a file that is not whole, even after a crash, and no existing file is replaced.
class NewFileBatch
{
public:
    NewFileBatch() = default;
    ~NewFileBatch(); // removes the temporary files that did not get a name

    // Writes the document to a temporary file beside target (whose name is not taken yet). Gives
    // the number by which it is placed, or -1 on failure or once place() has been called.
    int stage (const juce::XmlElement& root, const juce::File& target);

    // Gives the staged file the name target, never replacing anything: written; taken, when
    // something holds that name (the file stays staged, for another name); or failed, when the
    // file could not be written or synced (it is dropped).
    xmlfile::NewFile place (int staged, const juce::File& target);

    // Puts the names given so far on disk.
    void finish();

    NewFileBatch (const NewFileBatch&) = delete;
    NewFileBatch& operator= (const NewFileBatch&) = delete;

private:
    struct Staged
    {
        juce::File temp; // empty once placed or dropped
        dev_t device;
    };

    void syncStaged();
    void drop (Staged& file);

    std::vector<Staged> files;
    // An open folder on each file system written to, opened before anything was written there, so
    // that a sync through it reports every write error since.
    std::map<dev_t, int> fileSystems;
    bool synced = false;
};
} // namespace vesk
