/*
 * Tests how PresetManager and LibraryWalk read the user library: creating the folder, ordering
 * top-level presets and groups, choosing which files load, following or skipping links, cleaning
 * up leftover temporary files, bounding the walk by entries and depth, and saving, naming and
 * creating groups. Helpers supply an ended process id, empty files with a chosen modification
 * time, and zero-padded hex fields for temporary-file names. Walks that could hang run in a forked
 * child with a time limit. Clean-up tests wait on LibraryCleanup until its thread is idle.
 */
#include "PresetTestSupport.h"

#include "presets/LibraryCleanup.h"
#include "presets/LibraryWalk.h"
#include "presets/PresetPaths.h"
#include "presets/XmlFileIO.h"
#include "support/ForkedChild.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vesk;
using vesk::test::userNames;

namespace
{
// The id of a process that has ended, and that no process of this machine holds for now.
pid_t endedProcess()
{
    // The child exits at once and the parent reaps it, so the id names no live process until the
    // system reuses it. If fork fails, its negative result is returned, and callers check for a
    // positive id.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit (0);
    if (ended > 0)
        ::waitpid (ended, nullptr, 0);
    return ended;
}

// An empty file with that modification time (seconds since 1970).
bool createFile (const juce::File& file, juce::int64 modified)
{
    // O_EXCL makes this fail when the file already exists, so no existing file is overwritten or
    // redated.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Access and modification times both get the given second, with zero nanoseconds.
    const timespec times[2] = {{(time_t)modified, 0}, {(time_t)modified, 0}};
    const bool dated = ::futimens (fd, times) == 0;
    // The descriptor is closed even when dating failed, and success needs both steps to work.
    return ::close (fd) == 0 && dated;
}

juce::String hex (juce::int64 value, int digits = 0)
{
    // Pads with zeros to at least digits characters, and not at all when digits is 0; for example,
    // hex (255, 4) gives 00ff.
    return juce::String::toHexString (value).paddedLeft ('0', digits);
}

// The clean-up of the user library runs on a thread of its own; tests wait for it to end.
constexpr int cleanupBoundMs = 5 * 60 * 1000;

class UserLibraryTest : public vesk::test::LibraryFixture
{
protected:
    // Returns null when the file is missing or is not XML.
    std::unique_ptr<juce::XmlElement> savedXml (const juce::String& relative)
    {
        return juce::parseXML (presetDir().getChildFile (relative));
    }

    vesk::test::ParameterHost host;
};
} // namespace

TEST_F (UserLibraryTest, MissingFolderIsCreatedAndHoldsNoPresets)
{
    auto m = makeManager();
    // Building the manager creates the Presets folder; with no files, only factory presets are
    // listed.
    EXPECT_TRUE (presetDir().isDirectory());
    EXPECT_EQ (m->presets.size(), m->factoryCount);
    EXPECT_TRUE (m->getUserGroups().empty());
}

TEST_F (UserLibraryTest, TopFolderFirstThenGroupsIgnoringCase)
{
    writePreset ("b.xml", "b");
    writePreset ("A.xml", "A");
    writePreset ("Z/c.xml", "c");
    writePreset ("a/d.xml", "d");
    writePreset ("a/_e.xml", "_e");
    writePreset ("a/f.xml", "f");
    auto m = makeManager();
    // Top-level presets come first, ordered ignoring case (A before b). Groups follow, with a
    // before Z, and within a, _e sorts after f.
    EXPECT_EQ (userNames (*m), (std::vector<juce::String>{"A", "b", "d", "f", "_e", "c"}));
    EXPECT_EQ (m->presets[m->factoryCount + 2].group, "a");
    EXPECT_EQ (m->presets[m->factoryCount + 5].group, "Z");
    EXPECT_EQ (m->presets[m->factoryCount].file, presetDir().getChildFile ("A.xml"));
}

TEST_F (UserLibraryTest, GroupsDifferingOnlyInCaseStayTogether)
{
    // Each preset is named after its file's stem.
    for (const char* f : {"a/z.xml", "A/y.xml", "a/b.xml", "A/c.xml", "a/M.xml", "A/m.xml"})
        writePreset (f, juce::File (juce::String ("/") + f).getFileNameWithoutExtension());
    auto m = makeManager();
    // A and a are separate folders listed next to each other, A's presets first, each folder's
    // presets sorted on their own.
    EXPECT_EQ (userNames (*m), (std::vector<juce::String>{"c", "m", "y", "b", "M", "z"}));
}

TEST_F (UserLibraryTest, OnlyLoadablePresetFilesJoinTheList)
{
    writePreset (".hidden/.h.xml", "Hidden");
    writePreset ("..odd/o.xml", "Odd");
    writeText (presetDir().getChildFile ("bank.xml"), "<BrennikBank name=\"b\"/>");
    writeText (presetDir().getChildFile ("broken.xml"), "<BrennikPreset name=");
    writeText (presetDir().getChildFile ("notes.txt"), "<BrennikPreset name=\"Txt\"/>");
    presetDir().getChildFile ("Empty/Deeper").createDirectory();

    auto m = makeManager();
    // Presets in dot folders still load, and ..odd is taken as a group name, not a path step. Bank
    // files, unparsable XML and non-.xml files stay out of the list but are not deleted.
    EXPECT_EQ (userNames (*m), (std::vector<juce::String>{"Odd", "Hidden"}));
    EXPECT_EQ (m->presets[m->factoryCount].group, "..odd");
    EXPECT_TRUE (presetDir().getChildFile ("bank.xml").existsAsFile());
    EXPECT_TRUE (presetDir().getChildFile ("broken.xml").existsAsFile());
    // Empty and nested folders count as groups, named by their path relative to the library.
    EXPECT_EQ (m->getUserGroups(), (std::vector<juce::String>{".hidden", "Empty", "Empty/Deeper"}));
}

TEST_F (UserLibraryTest, LinkedFoldersAreFollowedWithoutLooping)
{
    writePreset ("Real/r.xml", "R");
    // Real/Loop points back at the library folder, so following it blindly would recurse forever;
    // R must appear once.
    ASSERT_TRUE (presetDir().createSymbolicLink (presetDir().getChildFile ("Real/Loop"), true));
    auto m = makeManager();
    EXPECT_EQ (userNames (*m), std::vector<juce::String>{"R"});
}

TEST_F (UserLibraryTest, LinksToTheSystemOrTheHomeFolderAreNotWalked)
{
    writePreset ("Real/r.xml", "R");
    // ../Outside lands in the application-data folder beside Presets, outside the library.
    writePreset ("../Outside/o.xml", "O");
    const auto link = [this] (const juce::String& target, const char* name)
    { return juce::File (target).createSymbolicLink (presetDir().getChildFile (name), true); };
    // Links to the root, /proc, /sys and the home folder must be skipped and reported by their
    // link names.
    ASSERT_TRUE (link ("/", "Root"));
    ASSERT_TRUE (link ("/proc", "Proc"));
    ASSERT_TRUE (link ("/sys", "Sys"));
    ASSERT_TRUE (link (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName(), "Home"));
    // Links that worked before still do: one to a folder of the library, one to a folder of presets
    // kept elsewhere.
    ASSERT_TRUE (link (presetDir().getChildFile ("Real").getFullPathName(), "Again"));
    // Again, a second way into Real, adds no preset or group of its own; Out brings in O under the
    // group Out.
    ASSERT_TRUE (link (appData.getChildFile ("Outside").getFullPathName(), "Out"));

    // Run where a walk that never ends can be stopped.
    testsupport::ForkedChild child (
        [this]
        {
            const auto m = makeManager();
            int failed = 0;
            // The child returns a bit mask of failed checks; the parent expects 0, and a timeout
            // yields no exit code.
            if (userNames (*m) != std::vector<juce::String>{"O", "R"})
                failed |= 1;
            if (m->getUserGroups() != std::vector<juce::String>{"Out", "Real"})
                failed |= 2;
            auto skipped = m->getSkippedLibraryPaths();
            skipped.sort (false);
            if (skipped != juce::StringArray ("Home", "Proc", "Root", "Sys"))
                failed |= 4;
            return failed;
        });
    ASSERT_TRUE (child.started());
    EXPECT_EQ (child.waitForExit (std::chrono::seconds (120)), std::optional<int> (0))
        << "1: presets listed, 2: groups listed, 4: skipped links named; nothing: the walk did not end";
}

TEST_F (UserLibraryTest, LinksIntoTheSystemsOwnFoldersAreNotWalked)
{
    writePreset ("../Outside/o.xml", "O");
    // The folder must exist before the link Out can be made inside it.
    ASSERT_TRUE (presetDir().createDirectory().wasOk());
    ASSERT_TRUE (appData.getChildFile ("Outside").createSymbolicLink (presetDir().getChildFile ("Out"), true));

    // Only folders this machine has can be linked to; a home folder other than one's own is one
    // of the users' folders in /home, when there is one.
    juce::StringArray targets ({"/etc", "/usr/share/doc", "/usr", "/var", "/var/tmp", "/lib", "/lib64", "/bin", "/sbin",
                                "/boot", "/opt", "/srv", "/run", "/proc", "/sys", "/dev", "/home"});
    const auto ownHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Only the first other home folder found is added.
    for (const auto& home : juce::File ("/home").findChildFiles (juce::File::findDirectories, false))
        if (home != ownHome)
        {
            targets.add (home.getFullPathName());
            break;
        }

    juce::StringArray expectedSkipped;
    for (const auto& target : targets)
    {
        // Targets this machine lacks are left out of both the links and the expected list.
        if (!juce::File (target).isDirectory())
            continue;
        // Link names are the target without its leading slash, with slashes turned to underscores:
        // /usr/share/doc becomes usr_share_doc.
        const auto name = target.substring (1).replaceCharacter ('/', '_');
        ASSERT_TRUE (juce::File (target).createSymbolicLink (presetDir().getChildFile (name), true));
        expectedSkipped.add (name);
    }
    expectedSkipped.sort (false);
    // With fewer than four linked system folders the check would show little, so the test stops.
    ASSERT_GE (expectedSkipped.size(), 4) << "too few system folders here to show anything";

    testsupport::ForkedChild child (
        [this, expectedSkipped]
        {
            const auto m = makeManager();
            auto skipped = m->getSkippedLibraryPaths();
            skipped.sort (false);
            int failed = 0;
            if (userNames (*m) != std::vector<juce::String>{"O"})
                failed |= 1;
            if (m->getUserGroups() != std::vector<juce::String>{"Out"})
                failed |= 2;
            if (skipped != expectedSkipped)
                failed |= 4;
            // On failure, the counts and skipped names go to stderr, since the child can only
            // return its mask.
            if (failed != 0)
                std::fprintf (stderr, "presets %d, groups %d, not walked: %s\n", (int)userNames (*m).size(),
                              (int)m->getUserGroups().size(), skipped.joinIntoString (" ").toRawUTF8());
            return failed;
        });
    ASSERT_TRUE (child.started());
    EXPECT_EQ (child.waitForExit (std::chrono::seconds (300)), std::optional<int> (0))
        << "1: presets listed, 2: groups listed, 4: links not walked named; nothing: the walk did not end";
}

TEST_F (UserLibraryTest, LinksToFilesAreReadOnlyWhereLinksToFoldersWouldBeFollowed)
{
    writePreset ("Real/r.xml", "R");
    writePreset ("../Outside/o.xml", "O");

    // A file directly in another user's home folder, when this machine has one.
    juce::String otherHome;
    const auto ownHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Takes the first file in the first other home folder that has one; when there is none, that
    // case is dropped.
    for (const auto& home : juce::File ("/home").findChildFiles (juce::File::findDirectories, false))
        if (home != ownHome && otherHome.isEmpty())
            for (const auto& file : home.findChildFiles (juce::File::findFiles, false, "*"))
            {
                otherHome = file.getFullPathName();
                break;
            }

    // read says whether the walk should list the link as a preset file; links to system files or
    // another user's home must be skipped and reported instead.
    const struct
    {
        const char* link;
        juce::String target;
        bool read;
    } cases[] = {
        {"host.xml", "/etc/hostname", false},
        {"env.xml", "/proc/self/environ", false},
        {"home.xml", otherHome, false},
        {"inside.xml", presetDir().getChildFile ("Real/r.xml").getFullPathName(), true},
        {"outside.xml", appData.getChildFile ("Outside/o.xml").getFullPathName(), true},
    };
    juce::StringArray expectedSkipped;
    for (const auto& c : cases)
    {
        // Cases whose target is absent here get no link and are not checked.
        if (c.target.isEmpty() || !juce::File (c.target).exists())
            continue;
        ASSERT_TRUE (juce::File (c.target).createSymbolicLink (presetDir().getChildFile (c.link), true));
        if (!c.read)
            expectedSkipped.add (c.link);
    }
    // At least two links that must be skipped are needed for the check to show anything.
    ASSERT_GE (expectedSkipped.size(), 2);

    // LibraryWalk is used directly to see which files it lists and which entries it reports as
    // skipped.
    const LibraryWalk walk (presetDir());
    for (const auto& c : cases)
    {
        const auto link = presetDir().getChildFile (c.link);
        // existsAsFile follows the link, so only links with a reachable target are checked.
        if (link.existsAsFile())
        {
            EXPECT_EQ (std::count (walk.presetFiles.begin(), walk.presetFiles.end(), link), c.read ? 1 : 0) << c.link;
        }
    }
    auto skipped = walk.skipped;
    skipped.sort (false);
    expectedSkipped.sort (false);
    EXPECT_EQ (skipped, expectedSkipped);

    // The links that may be read still load (the one inside beside its target).
    EXPECT_EQ (userNames (*makeManager()), (std::vector<juce::String>{"R", "O", "R"}));
}

TEST_F (UserLibraryTest, TemporaryFilesThatNoWriteOwnsAreRemovedAndHideNoPresets)
{
    writePreset ("Bank/One.xml", "One");
    writePreset ("Bank/Two.xml", "Two");
    const auto folder = presetDir().getChildFile ("Bank");

    // A process that has ended, and one that runs (another host importing meanwhile).
    const pid_t ended = endedProcess();
    // fork can fail, and the rest of the test needs a real id.
    ASSERT_GT (ended, 0);
    // The child blocks in pause, so its id stays live while the test runs.
    testsupport::ForkedChild running (
        []
        {
            ::pause();
            return 0;
        });
    ASSERT_TRUE (running.started());

    const auto now = (juce::int64)::time (nullptr);
    // Twice the longest write time back, so age alone does not keep these files.
    const auto old = now - 2 * xmlfile::maxWriteSeconds;
    // Names take the form .target.tmp-pid-time-n, each field in hex, with the counter padded to 12
    // digits.
    const auto name = [] (pid_t process, juce::int64 time, int n)
    { return ".One.xml.tmp-" + hex (process) + "-" + hex (time) + "-" + hex (n, 12); };
    const auto create = [&folder] (const juce::String& fileName, juce::int64 modified)
    { return createFile (folder.getChildFile (fileName), modified); };

    // As many leftovers of a crashed import as the walk lists entries, and one of an older
    // version, whose name carries no time.
    for (int i = 0; i < LibraryWalk::maxEntries; ++i)
        ASSERT_TRUE (create (name (ended, old, i), old));
    // The older form has no time field, only the process id and a 12-digit counter.
    const auto olderForm = ".Two.xml.tmp-" + hex (ended) + "-0123456789ab";
    ASSERT_TRUE (create (olderForm, old));

    // Left alone: a write of the running process, one of this process (another instance of the
    // plug-in in the same host) and a recent one of the ended process (a process of another
    // machine or sandbox may carry its id).
    juce::StringArray kept{name (running.id(), old, 1), name (::getpid(), old, 2), name (ended, now, 3)};
    for (const auto& fileName : kept)
        ASSERT_TRUE (create (fileName, fileName == kept[2] ? now : old));

    // The list must show just the two presets, however many leftovers fill the folder.
    const auto m = makeManager();
    EXPECT_EQ (userNames (*m), (std::vector<juce::String>{"One", "Two"}));
    // Clean-up runs in the background; the test waits up to five minutes for it before checking
    // what remains.
    ASSERT_TRUE (LibraryCleanup::waitUntilIdle (cleanupBoundMs));
    juce::StringArray left;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        left.add (file.getFileName());
    left.sort (false);
    kept.addArray (juce::StringArray{"One.xml", "Two.xml"});
    kept.sort (false);
    // Only the kept files and the two presets may remain.
    EXPECT_EQ (left.size(), kept.size());
    // The full lists are compared only when their sizes are close, which keeps a failure's output
    // short when many leftovers remain.
    if (left.size() <= kept.size() + 4)
    {
        EXPECT_EQ (left, kept);
    }
}

TEST_F (UserLibraryTest, OnlyTheLibrarysOwnLeftoversAreRemoved)
{
    writePreset ("Pad.xml", "Pad");
    const auto ended = endedProcess();
    ASSERT_GT (ended, 0);
    const auto now = (juce::int64)::time (nullptr);
    // A time three hours back, used as the age of old files.
    const auto hoursAgo = now - 3 * 60 * 60;

    // What the writers leave when their process ends before the rename, with the id of the ended
    // process and a time in the name as they write it: a preset, a preset of the longest name (its
    // temporary name cut to fit), the favourites file, and an exported bank.
    const auto leftoverOf = [&] (const juce::String& target, juce::int64 written, bool withTime)
    {
        juce::XmlElement root ("BrennikPreset");
        const auto temp = xmlfile::writeTemporary (root, presetDir().getChildFile (target), false);
        const auto fields =
            juce::StringArray::fromTokens (temp.getFileName().fromLastOccurrenceOf (".tmp-", false, false), "-", "");
        temp.deleteFile();
        // The writer's suffix holds three dash-separated fields after .tmp-.
        EXPECT_EQ (fields.size(), 3) << temp.getFileName();
        // Without a time, the suffix has only two fields: the older form.
        const auto suffix = hex (ended) + (withTime ? "-" + hex (written) : juce::String()) + "-" + fields[2];
        // The target's name is cut so that the whole fits the longest file name.
        return "." + cutToBytes (target, maxFileNameBytes - 6 - (size_t)suffix.length()) + ".tmp-" + suffix;
    };
    // A stem of the longest allowed length, so its temporary name has to be cut.
    const auto longStem = juce::String::repeatedString ("L", (int)maxStemBytes);

    struct Case
    {
        juce::String name;
        juce::int64 modified;
        bool removed;
    };
    const std::vector<Case> cases{
        // Users' files whose names only resemble the library's temporary files.
        {".notes.tmp-7ffe-beef", hoursAgo, false},
        {".presets.tmp-2025-06-30", hoursAgo, false},
        {".Backup.tmp-2024-1231", hoursAgo, false},
        {".draft.tmp-7ffd-1-0", now, false},
        {".Pad.tmp-" + hex (ended) + "-" + hex (hoursAgo) + "-0123456789ab", hoursAgo, false}, // no ".xml"
        {".Pad.xml.tmp-" + hex (ended) + "-" + hex (hoursAgo) + "-0123456789a", hoursAgo, false},
        {".Pad.xml.tmp-" + hex (ended) + "-" + hex (hoursAgo) + "-0123456789AB", hoursAgo, false},
        {".Pad.xml.tmp-" + hex (ended) + "-" + hex (hoursAgo, 9) + "-0123456789ab", hoursAgo, false},
        {".Pad.xml.tmp-" + hex (ended, 8) + "-" + hex (hoursAgo) + "-0123456789ab", hoursAgo, false},
        {".Pad.xml.tmp-" + hex (ended) + "-0123456789ab-extra", hoursAgo, false},
        // Real leftovers, of the form with the time and of the older one without it.
        {leftoverOf ("Pad.xml", hoursAgo, true), hoursAgo, true},
        {leftoverOf ("Pad.xml", 0, false), hoursAgo, true},
        {leftoverOf (longStem + ".xml", hoursAgo, true), hoursAgo, true},
        {leftoverOf ("Presets-favorites.xml", hoursAgo, true), hoursAgo, true},
        {leftoverOf ("Backup.veskbank", hoursAgo, true), hoursAgo, true},
        // Real names, but a write may still own them: the file is new, or its name says it is.
        {leftoverOf ("Pad.xml", hoursAgo, true).replace ("Pad", "New"), now, false},
        {leftoverOf ("Pad.xml", now, true).replace ("Pad", "Now"), hoursAgo, false},
        {leftoverOf ("Pad.xml", 0, false).replace ("Pad", "Fresh"), now, false},
    };
    // createFile refuses names that already exist, so two cases sharing a name would fail here.
    for (const auto& c : cases)
        ASSERT_TRUE (createFile (presetDir().getChildFile (c.name), c.modified)) << c.name;

    // A link named as a leftover, and the file behind it, stay.
    const auto outside = appData.getChildFile ("outside.txt");
    ASSERT_TRUE (createFile (outside, hoursAgo));
    const auto linkName = leftoverOf ("Linked.xml", hoursAgo, true);
    ASSERT_TRUE (outside.createSymbolicLink (presetDir().getChildFile (linkName), true));

    const auto m = makeManager();
    ASSERT_TRUE (LibraryCleanup::waitUntilIdle (cleanupBoundMs));
    for (const auto& c : cases)
        EXPECT_EQ (presetDir().getChildFile (c.name).existsAsFile(), !c.removed) << c.name;
    EXPECT_TRUE (presetDir().getChildFile (linkName).isSymbolicLink());
    EXPECT_TRUE (outside.existsAsFile());
    // No leftover shows as a preset; only Pad loads.
    EXPECT_EQ (userNames (*m), std::vector<juce::String>{"Pad"});
}

TEST_F (UserLibraryTest, LeftoversAreRemovedOncePerProcessAndNotByTheLoad)
{
    const auto ended = endedProcess();
    ASSERT_GT (ended, 0);
    const auto old = (juce::int64)::time (nullptr) - 2 * xmlfile::maxWriteSeconds;
    const auto leftover = [&] (const juce::String& stem)
    { return presetDir().getChildFile ("." + stem + ".xml.tmp-" + hex (ended) + "-" + hex (old) + "-0123456789ab"); };

    presetDir().createDirectory();
    ASSERT_TRUE (createFile (leftover ("First"), old));
    // Clean-ups finished before this manager are counted first, since other tests in the same
    // process may already have run one.
    const auto before = LibraryCleanup::finished().size();
    auto m = makeManager();
    ASSERT_TRUE (LibraryCleanup::waitUntilIdle (cleanupBoundMs));
    // The first manager's clean-up removes the leftover.
    EXPECT_FALSE (leftover ("First").exists());

    // Reloads after saves and imports, and further instances, leave the folder to that one clean-up.
    ASSERT_TRUE (createFile (leftover ("Second"), old));
    // A reload, a save and a second manager follow; none of them may start another clean-up of
    // this folder.
    m->refreshUserPresets();
    EXPECT_TRUE (m->saveUserPreset ("Saved", host.apvts, nullptr, {}, false));
    const auto other = makeManager();
    ASSERT_TRUE (LibraryCleanup::waitUntilIdle (cleanupBoundMs));
    EXPECT_TRUE (leftover ("Second").exists());

    const auto finished = LibraryCleanup::finished();
    // Exactly one clean-up ran for this folder, removing one file, on a thread other than the
    // test's.
    ASSERT_EQ (finished.size(), before + 1);
    EXPECT_EQ (finished.back().root, presetDir());
    EXPECT_EQ (finished.back().removed, 1);
    EXPECT_NE (finished.back().thread, std::this_thread::get_id());
}

TEST_F (UserLibraryTest, TheWalkLooksAtNoMoreThanItsBoundAndSaysWhereItStopped)
{
    // Walked in this order: Z, then Bulk, where the bound is reached, so A is never read.
    writePreset ("Top.xml", "Top");
    writePreset ("A/a.xml", "a");
    writePreset ("Z/z.xml", "z");
    const auto bulk = presetDir().getChildFile ("Bulk");
    bulk.createDirectory();
    constexpr int bound = 200;
    for (int i = 0; i < bound; ++i)
        ASSERT_TRUE (createFile (bulk.getChildFile ("notes " + juce::String (i) + ".txt"), 0));

    const LibraryWalk walk (presetDir(), false, bound);
    EXPECT_LE (walk.lookedAt, bound);
    EXPECT_FALSE (walk.lookedAtAll);
    std::vector<juce::String> listed;
    for (const auto& file : walk.presetFiles)
        listed.push_back (relativePath (file, presetDir()));
    std::sort (listed.begin(), listed.end());
    // Only Top.xml and Z/z.xml are read before the bound is reached.
    EXPECT_EQ (listed, (std::vector<juce::String>{"Top.xml", "Z/z.xml"}));
    // Skipped names Bulk, where the walk stopped, then A, which it never reached.
    EXPECT_EQ (walk.skipped, (juce::StringArray{"Bulk", "A"}));

    // With room for every entry the whole folder is read, and nothing is named.
    const LibraryWalk whole (presetDir(), false, bound + 6);
    EXPECT_TRUE (whole.lookedAtAll);
    // The whole folder is exactly 206 entries: 200 notes, three presets and the folders A, Z and
    // Bulk.
    EXPECT_EQ (whole.lookedAt, bound + 6);
    EXPECT_EQ (whole.presetFiles.size(), 3u);
    EXPECT_TRUE (whole.skipped.isEmpty());
}

TEST_F (UserLibraryTest, TheWalkStopsAtItsDepthAndSaysWhere)
{
    juce::String path, kept;
    // Builds a chain of nested folders d1/d2/... reaching eight levels past maxDepth; kept is the
    // path down to maxDepth itself.
    for (int level = 1; level <= LibraryWalk::maxDepth + 8; ++level)
    {
        path << "d" << level << "/";
        if (level == LibraryWalk::maxDepth)
            kept = path;
    }
    writePreset (kept + "kept.xml", "Kept");
    writePreset (path + "deep.xml", "Deep");

    const auto m = makeManager();
    EXPECT_EQ (userNames (*m), std::vector<juce::String>{"Kept"});
    // Only the first folder past the bound is reported, by its path relative to the library, and
    // nothing deeper.
    EXPECT_EQ (m->getSkippedLibraryPaths(), juce::StringArray (kept + "d" + juce::String (LibraryWalk::maxDepth + 1)));
}

TEST_F (UserLibraryTest, CreatingGroups)
{
    auto m = makeManager();
    EXPECT_TRUE (m->createUserGroup ("Keys"));
    // A group that already exists is not created again.
    EXPECT_FALSE (m->createUserGroup ("Keys"));
    // Slashes and backslashes both split the name, .. steps are dropped and a colon becomes an
    // underscore, giving Pads/Soft/Dr_y.
    EXPECT_TRUE (m->createUserGroup ("/Pads\\Soft/../Dr:y"));
    EXPECT_TRUE (presetDir().getChildFile ("Pads/Soft/Dr_y").isDirectory());
    // A name made only of dots, spaces and slashes leaves nothing to create, so the call fails.
    EXPECT_FALSE (m->createUserGroup ("/ . / .. //"));
    // Intermediate folders count as groups in their own right.
    EXPECT_EQ (m->getUserGroups(), (std::vector<juce::String>{"Keys", "Pads", "Pads/Soft", "Pads/Soft/Dr_y"}));
}

TEST_F (UserLibraryTest, SavedPresetKeepsTheWholeSoundButNotTheInstanceSettings)
{
    auto m = makeManager();
    host.setPlain ("engineMode", 1.0f);
    host.setPlain ("modFilterCutoff", 640.0f);
    host.setPlain ("modFilterDrive", 0.4f);
    host.setPlain ("modOscCrossMode", 3.0f);
    host.setPlain ("modOscCrossAmt", 0.7f);
    // tuningSystem and userCC1Num are instance settings, which must stay out of the saved file.
    host.setPlain ("tuningSystem", 2.0f);
    host.setPlain ("userCC1Num", 20.0f);

    ASSERT_TRUE (m->saveUserPreset ("Modern Sound", host.apvts, nullptr, {}, false));
    const auto xml = savedXml ("Modern Sound.xml");
    ASSERT_NE (xml, nullptr);
    // The root carries a single attribute, and every child must be a Param.
    EXPECT_EQ (xml->getNumAttributes(), 1);

    juce::StringArray ids;
    for (auto* e : xml->getChildIterator())
    {
        EXPECT_EQ (e->getTagName(), "Param");
        ids.add (e->getStringAttribute ("id"));
    }
    // Params follow savedParameterIds in order, 139 of them, leaving out tuning and split routing.
    EXPECT_EQ (ids, PresetManager::savedParameterIds());
    EXPECT_EQ (ids.size(), 139);
    EXPECT_FALSE (ids.contains ("tuningSystem"));
    EXPECT_FALSE (ids.contains ("splitChP1"));

    // Bring it back over a different sound.
    host.setPlain ("modFilterCutoff", 5000.0f);
    host.setPlain ("modOscCrossMode", 0.0f);
    host.setPlain ("tuningSystem", 1.0f);
    const int index = m->indexOfPreset ("Modern Sound", {});
    ASSERT_GE (index, (int)m->factoryCount);
    // Applying the preset restores the saved sound but leaves tuningSystem at the value set after
    // saving.
    m->applyPreset (index, host.apvts);
    EXPECT_NEAR (host.plain ("modFilterCutoff"), 640.0f, 0.5f);
    EXPECT_NEAR (host.plain ("modFilterDrive"), 0.4f, 1e-4f);
    EXPECT_FLOAT_EQ (host.plain ("modOscCrossMode"), 3.0f);
    EXPECT_NEAR (host.plain ("modOscCrossAmt"), 0.7f, 1e-4f);
    EXPECT_FLOAT_EQ (host.plain ("tuningSystem"), 1.0f);
}

TEST_F (UserLibraryTest, StepDataAndRoutingAreSavedOnlyWhenAsked)
{
    auto m = makeManager();
    std::array<StepSequenceData, 8> idle;
    idle[1].vol[0] = 3; // values without lengths do not count
    // Saved into a nested group that does not exist yet; the group lives in the folder path, not
    // in an attribute.
    ASSERT_TRUE (m->saveUserPreset ("Plain", host.apvts, &idle, "Deep/Er", false));
    auto plain = savedXml ("Deep/Er/Plain.xml");
    ASSERT_NE (plain, nullptr);
    // Without the flag, and with no step lengths, neither StepSeq nor SplitMap is written.
    EXPECT_EQ (plain->getChildByName ("StepSeq"), nullptr);
    EXPECT_EQ (plain->getChildByName ("SplitMap"), nullptr);
    EXPECT_FALSE (plain->hasAttribute ("group"));

    std::array<StepSequenceData, 8> steps;
    steps[4].numDuty = 2;
    steps[4].duty[1] = 5;
    host.setPlain ("splitChTri", 9.0f);
    // The last argument asks for routing to be saved, and a step with numDuty 2 counts as step
    // data.
    ASSERT_TRUE (m->saveUserPreset ("Routed", host.apvts, &steps, {}, true));
    const int index = m->indexOfPreset ("Routed", {});
    ASSERT_GE (index, 0);
    const auto* p = m->getPreset (index);
    EXPECT_TRUE (p->hasStepSeq);
    EXPECT_EQ (p->stepSeq[4].duty[1], 5);
    EXPECT_TRUE (p->hasSplitMap);
    EXPECT_EQ (p->splitMap[2], 10);
    EXPECT_EQ (p->splitMap[3], 10);
    EXPECT_EQ (m->getPresetGroup (m->indexOfPreset ("Plain", "Deep/Er")), "Deep/Er");
}

TEST_F (UserLibraryTest, SavingOverAStemReplacesThatFile)
{
    writePreset ("Bass/Lead_1.xml", "Some other name");
    auto m = makeManager();
    // Lead:1 shares the stem Lead_1, so it exists in Bass whatever name that file carries, but not
    // at the top level.
    EXPECT_TRUE (m->userPresetExists ("Lead:1", "Bass"));
    EXPECT_FALSE (m->userPresetExists ("Lead:1", {}));
    ASSERT_TRUE (m->saveUserPreset ("Lead:1", host.apvts, nullptr, "Bass", false));
    // The save replaces that file rather than adding a second one, and the list shows the new
    // name.
    EXPECT_EQ (userNames (*m), std::vector<juce::String>{"Lead:1"});
    EXPECT_EQ (presetDir().getChildFile ("Bass").getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (UserLibraryTest, NamesShareAFileExactlyWhenTheyLookAlike)
{
    // Repeats one code point n times.
    const auto ch = [] (juce::juce_wchar c, int n = 1)
    { return juce::String::repeatedString (juce::String::charToString (c), n); };
    struct Case
    {
        juce::String saved, asked;
        bool sameFile;
    };
    const Case cases[] = {
        {ch (0x200b, 84) + "Bass", ch (0x200b, 84) + "Lead", false},
        {"Bass", "Bass" + ch (0xfe0f), true},
        {"Bass", "Bass" + ch (0xe0100), true},
        {"Bass", "Ba" + ch (0x34f) + "ss", true},
        {"Bass " + ch (0x1f3b8), "Bass " + ch (0x1f3b8) + ch (0xfe0f), false},
        {"Pad", "Pad" + ch (0x3164), true},
    };
    for (const auto& c : cases)
    {
        // The library is wiped before each case, so only the one saved file exists when the asked
        // name is checked.
        presetDir().deleteRecursively();
        auto m = makeManager();
        ASSERT_TRUE (m->saveUserPreset (c.saved, host.apvts, nullptr, {}, false)) << c.saved;
        EXPECT_EQ (m->userPresetExists (c.asked, {}), c.sameFile) << c.saved << " / " << c.asked;
    }

    // A file that an older version named after its preset, invisible characters and all, still loads
    // under that name.
    presetDir().deleteRecursively();
    const auto older = "Bass" + ch (0xfe0f) + ch (0x3164);
    writePreset (older + ".xml", older);
    EXPECT_EQ (userNames (*makeManager()), std::vector<juce::String>{older});
}

TEST_F (UserLibraryTest, SaveIntoAnUnwritablePlaceFails)
{
    auto m = makeManager();
    // A file where the group's folder should be.
    writeText (presetDir().getChildFile ("Blocked"), "x");
    // A plain file sits where the group's folder would go, so the save fails and adds nothing to
    // the list.
    EXPECT_FALSE (m->saveUserPreset ("X", host.apvts, nullptr, "Blocked", false));
    EXPECT_EQ (m->presets.size(), m->factoryCount);
}
