#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vesk
{
// Everything below the user preset folder that the library lists: its folders (groups) and its
// ".xml" files, at any depth, hidden ones included, each reached once.
//
// Folders are entered once each, whatever links lead to them. A link to a folder inside the
// library is followed (after the real folders, so their own names are kept); a link out of it is
// followed only into an ordinary folder: never into one that holds the library or the home
// folder (the file system's root, the home folder itself), nor into another user's home folder as
// a whole, nor into the system's own folders (/etc, /usr, /var, /opt, /lib..., /proc, /dev and the
// like, wherever they really lie). A link to a file is read only where the folder that really holds
// the file could be followed so.
//
// The walk is bounded, so that no link can make it endless and no number of files can make it slow: it lists or enters
// at most maxEntries entries and stops at maxDepth levels, and it looks at no more than maxLookedAt entries of folders
// in all, whatever they are (the files it does not list count too). What it leaves out for these reasons is named in
// skipped: links and folders it did not walk, the folder it stopped in and the folders it had yet to read.
class LibraryWalk
{
public:
    static constexpr int maxDepth = 32;
    static constexpr int maxEntries = 100000;
    static constexpr int maxLookedAt = 250000;

    // collectTemporaries: also gather the files named as the library's temporary files are;
    // lookedAtBound: maxLookedAt, or less where a caller needs it.
    explicit LibraryWalk (const juce::File& root, bool collectTemporaries = false, int lookedAtBound = maxLookedAt);

    const juce::File root;
    std::vector<juce::File> folders;     // in the order found; paths as reached below root
    std::vector<juce::File> presetFiles; // files whose names end in ".xml", in the order found
    juce::StringArray skipped;           // paths relative to root of links and folders not walked
    int lookedAt = 0;                    // entries read from folders, listed or not
    bool lookedAtAll = true;             // false when the bound on them stopped the walk
    std::vector<juce::File> temporaries; // with collectTemporaries: files named as temporary files are

    // The entries counted against maxEntries: those listed or entered, and the first one past the bound.
    int listed() const noexcept { return entriesSeen; }

private:
    struct Pending
    {
        juce::File folder;
        int depth;
    };

    // A folder at the top of the file system (or a known ordinary one below a system folder), as
    // its real path, and whether the system keeps it.
    struct TopFolder
    {
        juce::String realPath;
        bool system;
    };

    bool mayRead (const juce::String& realFolder);
    bool mayFollowOut (const juce::String& realTarget);
    bool isSystemFolder (const juce::String& realTarget);
    bool isHomeFolder (const juce::String& realTarget);
    void readTopFolders();
    void enter (const Pending& folder, std::vector<Pending>& stack, std::vector<Pending>& links);
    // Ends the walk in folder: it and every folder still waiting are named in skipped.
    void stopIn (const juce::File& folder, std::vector<Pending>& stack, std::vector<Pending>& links);
    void skip (const juce::File& entry);

    juce::String realRoot;
    // Read when the first link out is met, so that a walk without one reads nothing of the
    // environment (which a host may change meanwhile on another thread).
    juce::String realHome;
    std::vector<TopFolder> topFolders;
    juce::String realHomes; // the folder of the users' home folders
    bool topFoldersRead = false;
    std::set<std::pair<dev_t, ino_t>> entered;
    const bool collectTemporaries;
    const int lookedAtBound;
    int entriesSeen = 0;
};
} // namespace vesk
