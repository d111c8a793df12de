#include "presets/LibraryWalk.h"

#include "presets/PresetPaths.h"
#include "presets/XmlFileIO.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace vesk
{
namespace
{
juce::String realPathOf (const juce::File& file)
{
    char buffer[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};
    return juce::String::fromUTF8 (buffer);
}

// Whether path is folder or lies below it; both are real paths.
bool isAtOrBelow (const juce::String& path, const juce::String& folder)
{
    return path == folder || folder == "/" || path.startsWith (folder + "/");
}

// The folders at the top of the file system that hold what the system runs from and keeps for
// itself, as opposed to users' files (/home, /mnt, /media, /tmp and the like).
const char* const systemFolderNames[] = {"bin",  "boot", "dev", "etc",  "lib",  "lib32", "lib64", "libx32", "opt",
                                         "proc", "root", "run", "sbin", "snap", "srv",   "sys",   "usr",    "var"};

bool isSystemFolderName (const juce::String& name)
{
    for (const char* system : systemFolderNames)
        if (name == system)
            return true;
    return name.startsWith ("lib"); // any other lib... folder, such as libexec
}

// Calls visit with each entry of the folder but "." and "..", until it returns false.
template <typename Visit> void forEachEntry (const juce::File& folder, Visit&& visit)
{
    if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (const auto* entry = ::readdir (dir))
        {
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0 && !visit (*entry))
                break;
        }
        ::closedir (dir);
    }
}

std::vector<juce::String> namesIn (const juce::File& folder)
{
    std::vector<juce::String> names;
    forEachEntry (folder,
                  [&names] (const dirent& entry)
                  {
                      names.push_back (juce::String::fromUTF8 (entry.d_name));
                      return true;
                  });
    std::sort (names.begin(), names.end());
    return names;
}

bool endsWith (const char* name, const char* ending)
{
    const auto length = std::strlen (name), size = std::strlen (ending);
    return length >= size && std::memcmp (name + length - size, ending, size) == 0;
}

// The entries of a folder that the walk may list or enter: folders, links, ".xml" files, entries
// whose kind the file system does not say and, when asked, files named as temporary files may
// be. Every entry read counts in lookedAt; once it reaches bound, the rest of the folder is left
// unread and cut is set.
std::vector<juce::String> candidatesIn (const juce::File& folder, bool temporaries, int& lookedAt, int bound, bool& cut)
{
    std::vector<juce::String> names;
    forEachEntry (folder,
                  [&] (const dirent& entry)
                  {
                      if (lookedAt >= bound)
                      {
                          cut = true;
                          return false;
                      }
                      ++lookedAt;

                      // Most of a crowded folder is sorted out here, by name and kind, without a call per entry.
                      const char* name = entry.d_name;
                      const bool wanted =
                          entry.d_type == DT_REG
                              ? endsWith (name, ".xml") ||
                                    (temporaries && name[0] == '.' && std::strstr (name, ".tmp-"))
                              : entry.d_type == DT_DIR || entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN;
                      if (wanted)
                          names.push_back (juce::String::fromUTF8 (name));
                      return true;
                  });
    // Sorted, so that what the listing bound leaves out does not depend on the order the file
    // system keeps.
    std::sort (names.begin(), names.end());
    return names;
}
} // namespace

LibraryWalk::LibraryWalk (const juce::File& rootFolder, bool collect, int bound)
    : root (rootFolder)
    , realRoot (realPathOf (rootFolder))
    , collectTemporaries (collect)
    , lookedAtBound (bound)
{
    struct stat info
    {
    };
    if (realRoot.isEmpty() || ::stat (realRoot.toRawUTF8(), &info) != 0 || !S_ISDIR (info.st_mode))
        return;
    entered.insert ({info.st_dev, info.st_ino});

    // The real folders come first; links to folders wait until those are done, so that a folder
    // reached both ways is listed under its own name.
    std::vector<Pending> stack{{root, 0}}, links;
    while (!stack.empty() || !links.empty())
    {
        if (stack.empty())
        {
            const auto link = links.front();
            links.erase (links.begin());
            if (::stat (link.folder.getFullPathName().toRawUTF8(), &info) != 0 ||
                !entered.insert ({info.st_dev, info.st_ino}).second)
                continue;
            folders.push_back (link.folder);
            stack.push_back (link);
            continue;
        }
        const auto next = stack.back();
        stack.pop_back();
        enter (next, stack, links);
    }
}

void LibraryWalk::enter (const Pending& folder, std::vector<Pending>& stack, std::vector<Pending>& links)
{
    bool cut = false;
    for (const auto& name : candidatesIn (folder.folder, collectTemporaries, lookedAt, lookedAtBound, cut))
    {
        const auto entry = childFile (folder.folder, name);
        struct stat info
        {
        };
        if (::lstat (entry.getFullPathName().toRawUTF8(), &info) != 0)
            continue;
        const bool isLink = S_ISLNK (info.st_mode);
        const bool isPresetName = name.endsWith (".xml");

        // Files that are not listed (temporary files, whatever else lies around) cost nothing of
        // the listing bound, so that they hide no presets beside them; only the bound on what is
        // looked at counts them, and it names the folder it cuts short.
        if (!isLink && !S_ISDIR (info.st_mode) && !(S_ISREG (info.st_mode) && isPresetName))
        {
            if (collectTemporaries && S_ISREG (info.st_mode) && xmlfile::isTemporaryName (name))
                temporaries.push_back (entry);
            continue;
        }
        if (isLink && ::stat (entry.getFullPathName().toRawUTF8(), &info) != 0)
            continue; // leads nowhere
        if (!S_ISDIR (info.st_mode) && !(S_ISREG (info.st_mode) && isPresetName))
            continue;

        if (++entriesSeen > maxEntries)
        {
            stopIn (folder.folder, stack, links);
            return;
        }

        if (!S_ISDIR (info.st_mode))
        {
            // A linked file is read only where a linked folder holding it would be walked.
            if (isLink && !mayRead (realPathOf (entry).upToLastOccurrenceOf ("/", false, false)))
                skip (entry);
            else
                presetFiles.push_back (entry);
            continue;
        }

        if (folder.depth + 1 > maxDepth)
        {
            skip (entry);
            continue;
        }
        if (isLink)
        {
            if (mayRead (realPathOf (entry)))
                links.push_back ({entry, folder.depth + 1});
            else
                skip (entry);
            continue;
        }
        if (entered.insert ({info.st_dev, info.st_ino}).second)
        {
            folders.push_back (entry);
            stack.push_back ({entry, folder.depth + 1});
        }
    }

    if (cut)
    {
        lookedAtAll = false;
        stopIn (folder.folder, stack, links);
    }
}

void LibraryWalk::stopIn (const juce::File& folder, std::vector<Pending>& stack, std::vector<Pending>& links)
{
    skip (folder);
    for (const auto* waiting : {&stack, &links})
        for (const auto& pending : *waiting)
            skip (pending.folder);
    stack.clear();
    links.clear();
}

bool LibraryWalk::mayRead (const juce::String& realFolder)
{
    if (realFolder.isEmpty())
        return false;
    return isAtOrBelow (realFolder, realRoot) || mayFollowOut (realFolder);
}

bool LibraryWalk::mayFollowOut (const juce::String& target)
{
    readTopFolders();
    if (isAtOrBelow (realRoot, target) || (realHome.isNotEmpty() && isAtOrBelow (realHome, target)))
        return false;
    return !isSystemFolder (target) && !isHomeFolder (target);
}

bool LibraryWalk::isHomeFolder (const juce::String& target)
{
    // Another user's home folder, as a whole, is left out like one's own, and so is the folder
    // that holds them all; folders inside a home folder are not.
    readTopFolders();
    return realHomes.isNotEmpty() &&
           (isAtOrBelow (realHomes, target) || target.upToLastOccurrenceOf ("/", false, false) == realHomes);
}

bool LibraryWalk::isSystemFolder (const juce::String& target)
{
    // A target belongs to the deepest top folder that holds it; of equally deep ones the first
    // wins, so the home folder counts as ordinary even where it is /root.
    readTopFolders();
    const TopFolder* holder = nullptr;
    for (const auto& top : topFolders)
        if (isAtOrBelow (target, top.realPath) &&
            (holder == nullptr || top.realPath.length() > holder->realPath.length()))
            holder = &top;
    return holder != nullptr && holder->system;
}

void LibraryWalk::readTopFolders()
{
    // The folders at the top of the file system are told apart by their names, then taken at
    // their real paths: a system may keep its home folders or mount points inside a system folder
    // (/home as /var/home), or a system folder elsewhere (/lib as /usr/lib). The home folder, and
    // the folder inside /run where removable drives appear, are ordinary ones.
    if (topFoldersRead)
        return;
    topFoldersRead = true;
    realHome = realPathOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    realHomes = realPathOf (juce::File ("/home"));
    for (const auto& path : {realHome, realPathOf (juce::File ("/run/media"))})
        if (path.isNotEmpty() && path != "/")
            topFolders.push_back ({path, false});

    // The known names count even where the top folder cannot be listed.
    auto names = namesIn (juce::File ("/"));
    names.insert (names.end(), std::begin (systemFolderNames), std::end (systemFolderNames));
    for (const auto& name : names)
    {
        const auto real = realPathOf (juce::File ("/" + name));
        if (real.isNotEmpty() && real != "/")
            topFolders.push_back ({real, isSystemFolderName (name)});
    }
}

void LibraryWalk::skip (const juce::File& entry)
{
    skipped.add (relativePath (entry, root));
}
} // namespace vesk
