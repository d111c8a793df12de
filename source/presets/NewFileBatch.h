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
    // the number by which it is placed, or -1 on failure (stageError() says why) or once place()
    // has been called.
    int stage (const juce::XmlElement& root, const juce::File& target);
    int stageError() const { return lastStageError; }

    // Gives the staged file the name target, never replacing anything: written; taken, when
    // something holds that name (the file stays staged, for another name); or failed, when the
    // file could not be written or synced (it is dropped, and error() says why).
    xmlfile::NewFile place (int staged, const juce::File& target);

    // Puts the names given so far on disk. A name that cannot be made to last there is removed
    // again, so that no file is reported as kept that a crash could still lose: gives the
    // numbers of those files, which count as failed from then on.
    std::vector<int> finish();

    // The errno value of a staged file's failure; 0 while it has none.
    int error (int staged) const;

    NewFileBatch (const NewFileBatch&) = delete;
    NewFileBatch& operator= (const NewFileBatch&) = delete;

private:
    struct Staged
    {
        juce::File temp; // empty once placed or dropped
        dev_t device;
        juce::File placed; // the name it was given
        int error;
    };

    void syncStaged();
    void drop (Staged& file, int error);

    std::vector<Staged> files;
    // An open folder on each file system written to, opened before anything was written there, so
    // that a sync through it reports every write error since.
    std::map<dev_t, int> fileSystems;
    bool synced = false;
    int lastStageError = 0;
};
} // namespace vesk
