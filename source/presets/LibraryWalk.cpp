#include "presets/LibraryWalk.h"

#include "presets/PresetPaths.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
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

std::vector<juce::String> namesIn (const juce::File& folder)
{
    std::vector<juce::String> names;
    if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (const auto* entry = ::readdir (dir))
        {
            const auto name = juce::String::fromUTF8 (entry->d_name);
            if (name != "." && name != "..")
                names.push_back (name);
        }
        ::closedir (dir);
    }
    // Sorted, so that what a bound leaves out does not depend on the order the file system keeps.
    std::sort (names.begin(), names.end());
    return names;
}
} // namespace

LibraryWalk::LibraryWalk (const juce::File& rootFolder)
    : root (rootFolder)
    , realRoot (realPathOf (rootFolder))
    , realHome (realPathOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)))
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
    for (const auto& name : namesIn (folder.folder))
    {
        const auto entry = childFile (folder.folder, name);
        if (++entriesSeen > maxEntries)
        {
            skip (folder.folder);
            stack.clear();
            links.clear();
            return;
        }

        struct stat info
        {
        };
        if (::lstat (entry.getFullPathName().toRawUTF8(), &info) != 0)
            continue;
        const bool isLink = S_ISLNK (info.st_mode);
        if (isLink && ::stat (entry.getFullPathName().toRawUTF8(), &info) != 0)
            continue; // leads nowhere

        if (!S_ISDIR (info.st_mode))
        {
            if (S_ISREG (info.st_mode) && name.endsWith (".xml"))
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
            const auto target = realPathOf (entry);
            if (target.isNotEmpty() && (isAtOrBelow (target, realRoot) || mayFollowOut (target)))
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
}

bool LibraryWalk::mayFollowOut (const juce::String& target) const
{
    if (isAtOrBelow (realRoot, target) || (realHome.isNotEmpty() && isAtOrBelow (realHome, target)))
        return false;
    for (const char* system : {"/proc", "/sys", "/dev"})
        if (isAtOrBelow (target, system))
            return false;
    return true;
}

void LibraryWalk::skip (const juce::File& entry)
{
    skipped.add (relativePath (entry, root));
}
} // namespace vesk
