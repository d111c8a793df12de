/*
 * Tests the shared cache of parsed user libraries. A manager built over a library that another
 * manager already parsed gets the same presets but holds its own copy. Any change to the files, by
 * another program or another manager, shows at the next reload and in a new manager. presetFiles
 * lists every .xml under the preset folder, recursively. cached asks UserLibraryCache for an entry
 * keyed by the folder and those files' stamps, so it holds only while the cache matches the folder
 * as it stands.
 */
#include "presets/UserLibraryCache.h"
#include "PresetTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace vesk::test
{
namespace
{
class UserLibraryCacheTest : public LibraryFixture
{
protected:
    std::vector<juce::File> presetFiles() const
    {
        std::vector<juce::File> files;
        for (const auto& f : juce::RangedDirectoryIterator (presetDir(), true, "*.xml", juce::File::findFiles))
            files.push_back (f.getFile());
        return files;
    }

    bool cached() const
    {
        return UserLibraryCache::find (presetDir(), UserLibraryCache::stampsOf (presetFiles())) != nullptr;
    }
};
} // namespace

TEST_F (UserLibraryCacheTest, AnotherManagerTakesTheParsedLibraryAsItIs)
{
    writePreset ("Lead.xml", "Lead", "<Param id=\"p1Duty\" value=\"3\"/>");
    writePreset ("Drums/Kick.xml", "Kick");
    auto first = makeManager();
    EXPECT_TRUE (cached());

    auto second = makeManager();
    ASSERT_EQ (userNames (*second), userNames (*first));
    for (size_t i = first->factoryCount; i < first->presets.size(); ++i)
    {
        EXPECT_EQ (second->presets[i].file, first->presets[i].file);
        EXPECT_EQ (second->presets[i].group, first->presets[i].group);
        EXPECT_EQ (second->presets[i].params, first->presets[i].params);
    }

    // Each manager owns its copy.
    first->presets[first->factoryCount].name = "Changed";
    // A new manager still sees the file's name, so editing one manager's list does not write
    // through to the cache.
    EXPECT_EQ (makeManager()->presets[first->factoryCount].name, "Lead");
}

TEST_F (UserLibraryCacheTest, ChangesByAnyoneAreSeenAtTheNextReload)
{
    writePreset ("A.xml", "A");
    writePreset ("B.xml", "B");
    auto watcher = makeManager();
    auto writer = makeManager();

    struct Change
    {
        const char* what;
        std::function<void()> make;
        std::vector<juce::String> expected;
    };
    const Change changes[] = {
        {"a file added by another program", [&] { writePreset ("C.xml", "C"); }, {"A", "B", "C"}},
        {"a file rewritten by another program", [&] { writePreset ("C.xml", "D"); }, {"A", "B", "D"}},
        {"a file renamed by another program",
         [&] { ASSERT_TRUE (presetDir().getChildFile ("C.xml").moveFileTo (presetDir().getChildFile ("E.xml"))); },
         {"A", "B", "D"}},
        {"a file moved into a group by another program",
         [&]
         {
             // Presets at the top level list before grouped ones, so A, once in G, comes last.
             presetDir().getChildFile ("G").createDirectory();
             ASSERT_TRUE (presetDir().getChildFile ("A.xml").moveFileTo (presetDir().getChildFile ("G/A.xml")));
         },
         {"B", "D", "A"}},
        {"a file deleted by another program",
         [&] { ASSERT_TRUE (presetDir().getChildFile ("B.xml").deleteFile()); },
         {"D", "A"}},
        {"a save by another instance",
         [&]
         {
             ParameterHost host;
             // writer saves through its own list; watcher learns of the save only by reloading.
             ASSERT_TRUE (writer->saveUserPreset ("Saved", host.apvts, nullptr, {}, false));
         },
         {"D", "Saved", "A"}},
        {"a rename by another instance",
         [&] { ASSERT_TRUE (writer->renameUserPreset (writer->indexOfPreset ("Saved", {}), "Renamed")); },
         {"D", "Renamed", "A"}},
    };
    // Changes apply in order, each on the state the last one left. A renamed file keeps the name
    // D, since the name comes from the file's contents. watcher reloads explicitly, while a fresh
    // manager shows what a new instance is given.
    for (const auto& change : changes)
    {
        change.make();
        watcher->refreshUserPresets();
        EXPECT_EQ (userNames (*watcher), change.expected) << change.what;
        EXPECT_EQ (userNames (*makeManager()), change.expected) << change.what << ", new instance";
    }
}

TEST_F (UserLibraryCacheTest, RewriteAtTheSameSizeAndTimeIsStillSeen)
{
    writePreset ("A.xml", "Alpha");
    const auto file = presetDir().getChildFile ("A.xml");
    struct stat before
    {
    };
    // The first write's times are kept so they can be restored after the rewrite.
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);
    auto first = makeManager();

    // Same length, and the modification time put back: only the change time tells.
    writePreset ("A.xml", "Omega");
    // Access and modification times are restored; Omega has the same length as Alpha, so size and
    // modification time match the first write.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    // A new manager reading Omega shows that the stamps tell the two writes apart.
    EXPECT_EQ (userNames (*makeManager()), std::vector<juce::String>{"Omega"});
}
} // namespace vesk::test
