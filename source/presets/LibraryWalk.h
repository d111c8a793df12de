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
// like, wherever they really lie). A link to a file is read only where the folder that really
// holds the file could be followed so. The walk
// also stops at maxDepth levels and after maxEntries entries, so no link can make it endless; only
// what it lists or enters counts. What it leaves out for these reasons is named in skipped.
class LibraryWalk
{
public:
    static constexpr int maxDepth = 32;
    static constexpr int maxEntries = 100000;

    explicit LibraryWalk (const juce::File& root);

    const juce::File root;
    std::vector<juce::File> folders;     // in the order found; paths as reached below root
    std::vector<juce::File> presetFiles; // files whose names end in ".xml", in the order found
    juce::StringArray skipped;           // paths relative to root of links and folders not walked
    std::vector<juce::File> temporaries; // files named as the library's temporary files are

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
    void skip (const juce::File& entry);

    juce::String realRoot, realHome;
    // Read when the first link out is met.
    std::vector<TopFolder> topFolders;
    juce::String realHomes; // the folder of the users' home folders
    bool topFoldersRead = false;
    std::set<std::pair<dev_t, ino_t>> entered;
    int entriesSeen = 0;
};
} // namespace vesk
