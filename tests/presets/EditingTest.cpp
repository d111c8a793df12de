/*
 * Exercises user-preset editing on a PresetManager built over a temporary library folder:
 * duplicating, renaming, moving, renaming and deleting groups (folders), and deleting presets.
 * Each test also checks how favourites, which are kept as relative paths such as "Keys/Pad.xml" or
 * "factory/0/Init", follow every change. Files are written first and then load() builds a fresh
 * manager, so that it scans them. userIndex finds a user preset by name and group and fails the
 * test if the result lands among the factory indices. Undeletable forces a deletion to fail, so
 * the favourite-keeping path can be reached.
 */
#include "PresetTestSupport.h"

#include "presets/PresetPaths.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
using vesk::test::userNames;

namespace
{
// Makes a file impossible to delete for as long as it lives: an immutable file where the
// file system allows it (root ignores folder modes), else a read-only folder.
struct Undeletable
{
    // The immutable flag is tried first. Failing that, and only when not running as root, the
    // parent folder is made 0555: without write permission on a folder its entries cannot be
    // unlinked. Root ignores folder modes, so in that case active stays false and the caller
    // skips.
    explicit Undeletable (const juce::File& f)
        : file (f)
    {
        if (setImmutable (true))
            immutable = active = true;
        else if (::getuid() != 0)
            active = ::chmod (folder().toRawUTF8(), 0555) == 0;
    }

    // Undoes whichever lock was applied. The 0755 restores write access to the folder, so the
    // fixture can delete the library afterwards.
    ~Undeletable()
    {
        if (immutable)
            setImmutable (false);
        else if (active)
            ::chmod (folder().toRawUTF8(), 0755);
    }

    // Reads the inode flags, sets or clears FS_IMMUTABLE_FL, and writes them back. It returns
    // false if the file cannot be opened, or if either ioctl fails, for example on a file system
    // without these flags or without the privilege to change them.
    bool setImmutable (bool on) const
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        // OR and AND-NOT touch only the immutable bit, so any other flags the file already carries
        // are written back unchanged.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // The set is only attempted when the get succeeded, so flags read from a failed call are
        // never written.
        ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close (fd);
        return ok;
    }

    // The parent folder is what gets chmod-ed, because deleting a file needs write permission on
    // its folder rather than on the file itself.
    juce::String folder() const { return file.getParentDirectory().getFullPathName(); }

    juce::File file;
    // True only when the immutable flag was actually set, which tells the destructor which of the
    // two locks to undo.
    bool immutable = false;
    // True when either lock holds. The test checks this before relying on the delete to fail.
    bool active = false;
};

class EditingTest : public vesk::test::LibraryFixture
{
protected:
    // Returns indexOfPreset's result and expects it to be at least factoryCount, because user
    // presets are listed after the factory ones. A missing preset gives -1, which fails the
    // expectation and names the preset in the message.
    int userIndex (const juce::String& name, const juce::String& group = {})
    {
        const int i = manager->indexOfPreset (name, group);
        EXPECT_GE (i, (int)manager->factoryCount) << name;
        return i;
    }

    // Replaces the manager with a fresh instance, so files written since the last load are
    // scanned.
    void load() { manager = makeManager(); }

    std::unique_ptr<PresetManager> manager;
};
} // namespace

TEST_F (EditingTest, DuplicatesGetNumberedCopiesInTheSourceFolder)
{
    writePreset ("Bass/Lead.xml", "Lead", "<Param id=\"p1Volume\" value=\"4\"/>");
    load();

    // Index 0 is the factory "Init". Its copy becomes a user preset in the root group, taking the
    // category and the full parameter list of its source.
    const int initCopy = manager->duplicatePreset (0);
    ASSERT_GE (initCopy, (int)manager->factoryCount);
    EXPECT_EQ (manager->getPresetName (initCopy), "Init copy");
    EXPECT_EQ (manager->getPresetGroup (initCopy), "");
    EXPECT_EQ (manager->getPreset (initCopy)->category, "Basics");
    EXPECT_EQ (manager->getPreset (initCopy)->params, manager->presets[0].params);
    // "Init copy" is now taken, so the next duplicate of the same source gets " 2" appended.
    EXPECT_EQ (manager->getPresetName (manager->duplicatePreset (0)), "Init copy 2");

    const int leadCopy = manager->duplicatePreset (userIndex ("Lead", "Bass"));
    EXPECT_EQ (manager->getPresetName (leadCopy), "Lead copy");
    EXPECT_EQ (manager->getPresetGroup (leadCopy), "Bass");
    // The copy is written beside its source in the Bass folder, and the file itself records the
    // group in its "group" attribute.
    auto xml = juce::parseXML (presetDir().getChildFile ("Bass/Lead copy.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("group"), "Bass");

    // Indices just outside either end of the list are refused with -1.
    EXPECT_EQ (manager->duplicatePreset (-1), -1);
    EXPECT_EQ (manager->duplicatePreset (manager->getNumPresets()), -1);
}

TEST_F (EditingTest, RenamingKeepsTheFavouriteAndRefusesClashes)
{
    writePreset ("Keys/Pad.xml", "Pad");
    writePreset ("Keys/Other.xml", "Other");
    load();
    manager->setFavorite (userIndex ("Pad", "Keys"), true);

    // Refused because the folder already holds a preset called "Other".
    EXPECT_FALSE (manager->renameUserPreset (userIndex ("Pad", "Keys"), "Other"));
    // Refused because a name of only whitespace is empty once trimmed.
    EXPECT_FALSE (manager->renameUserPreset (userIndex ("Pad", "Keys"), "   "));
    // Refused because index 0 is a factory preset.
    EXPECT_FALSE (manager->renameUserPreset (0, "Factory"));

    // A new name that cleans to the same stem changes the name inside the file only.
    EXPECT_TRUE (manager->renameUserPreset (userIndex ("Pad", "Keys"), " Pad. "));
    // The new name is looked up as "Pad.", so the surrounding spaces were trimmed, while the file
    // keeps the stem "Pad".
    EXPECT_EQ (manager->getPresetFile (userIndex ("Pad.", "Keys")).getFileName(), "Pad.xml");
    // The file path did not change, so the favourite key stays as it was.
    EXPECT_TRUE (manager->isFavorite (userIndex ("Pad.", "Keys")));

    ASSERT_TRUE (manager->renameUserPreset (userIndex ("Pad.", "Keys"), " Soft: Pad "));
    const int renamed = userIndex ("Soft: Pad", "Keys");
    // The display name keeps its colon, but in the file name the colon becomes an underscore. The
    // file is renamed, so the favourite must be re-keyed to the new relative path and the old file
    // must be gone.
    EXPECT_EQ (manager->getPresetFile (renamed).getFileName(), "Soft_ Pad.xml");
    EXPECT_TRUE (manager->isFavorite (renamed));
    EXPECT_EQ (manager->favorites, juce::StringArray{"Keys/Soft_ Pad.xml"});
    EXPECT_FALSE (presetDir().getChildFile ("Keys/Pad.xml").exists());
}

TEST_F (EditingTest, ANewNameThatCleansToTheSameFileNameIsStoredInTheFile)
{
    // A stem of maxStemBytes bytes. Adding " one" or " two" makes two names that the ASSERT below
    // shows sanitize to the same truncated stem.
    const auto longStem = juce::String::repeatedString ("x", (int)maxStemBytes);
    const struct
    {
        // stored is the name written inside the file, and typed is the new name given to
        // renameUserPreset. For example, "Bass?" and "Bass_" both give the stem "Bass_".
        juce::String stored, typed;
    } cases[] = {
        {"Bass_", "Bass?"},
        {"Lead", "Lead."},
        {"Pad_Strings", "Pad/Strings"},
        {longStem + " one", longStem + " two"},
    };
    for (const auto& c : cases)
    {
        const auto stem = sanitizeFilename (c.stored);
        // This is each case's precondition. If the two names gave different stems, the case would
        // exercise a real file rename instead.
        ASSERT_EQ (sanitizeFilename (c.typed), stem) << c.typed;
        // Each case starts from an empty library, so the single-file count at the end is not
        // disturbed by an earlier case's file.
        presetDir().deleteRecursively();
        // Written in place: a temporary name beside a file name this long would not fit.
        ASSERT_TRUE (presetDir().getChildFile ("Keys").createDirectory().wasOk());
        {
            juce::FileOutputStream out (presetDir().getChildFile ("Keys/" + stem + ".xml"));
            ASSERT_TRUE (out.openedOk());
            // Exactly one Param is written, so the params size check after the rename shows the
            // file body survived the rename.
            out << "<?xml version=\"1.0\"?>\n<BrennikPreset name=\"" << c.stored
                << "\"><Param id=\"p1Volume\" value=\"7\"/></BrennikPreset>\n";
        }
        load();
        manager->setFavorite (userIndex (c.stored, "Keys"), true);

        EXPECT_TRUE (manager->renameUserPreset (userIndex (c.stored, "Keys"), c.typed)) << c.typed;
        const int renamed = manager->indexOfPreset (c.typed, "Keys");
        ASSERT_GE (renamed, (int)manager->factoryCount) << c.typed;
        EXPECT_EQ (manager->getPresetFile (renamed).getFileName(), stem + ".xml") << c.typed;
        // The old name must no longer resolve: the rename replaced it rather than adding a second
        // entry.
        EXPECT_EQ (manager->indexOfPreset (c.stored, "Keys"), -1) << c.typed;
        EXPECT_EQ (manager->getPreset (renamed)->params.size(), 1u) << c.typed;
        EXPECT_TRUE (manager->isFavorite (renamed)) << c.typed;

        // Read back by another instance: the name is in the file itself.
        EXPECT_GE (makeManager()->indexOfPreset (c.typed, "Keys"), 0) << c.typed;
        // Exactly one file in Keys, so the rename left no temporary or second file behind.
        EXPECT_EQ (presetDir().getChildFile ("Keys").getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
    }
}

TEST_F (EditingTest, MovingPrunesEmptiedFoldersButNeverTheRoot)
{
    writePreset ("A/B/Only.xml", "Only");
    writePreset ("C/D/Kept.xml", "Kept");
    // The hidden file keeps C/D non-empty. Moving "Kept" out must therefore leave the folder in
    // place, so hidden files count as content when emptied folders are pruned.
    writeText (presetDir().getChildFile ("C/D/.hidden"), "x");
    writePreset ("Top.xml", "Top");
    load();
    manager->setFavorite (userIndex ("Only", "A/B"), true);

    // A move into the folder the preset is already in succeeds and changes nothing.
    EXPECT_TRUE (manager->moveUserPreset (userIndex ("Only", "A/B"), "A/B"));
    EXPECT_TRUE (manager->moveUserPreset (userIndex ("Only", "A/B"), "New/Place"));
    // Moving out empties A/B and then A, and both are pruned.
    EXPECT_FALSE (presetDir().getChildFile ("A").exists());
    EXPECT_TRUE (manager->isFavorite (userIndex ("Only", "New/Place")));

    EXPECT_TRUE (manager->moveUserPreset (userIndex ("Kept", "C/D"), ""));
    EXPECT_TRUE (presetDir().getChildFile ("C/D").isDirectory());

    // The preset moves out of the root into Sub and back again. Sub is pruned once it is empty,
    // but the library root is never removed.
    EXPECT_TRUE (manager->moveUserPreset (userIndex ("Top"), "Sub"));
    EXPECT_TRUE (manager->moveUserPreset (userIndex ("Top", "Sub"), ""));
    EXPECT_TRUE (presetDir().isDirectory());
    EXPECT_FALSE (presetDir().getChildFile ("Sub").exists());

    // A clash in the target folder, or a factory index, is refused.
    writePreset ("X/Top.xml", "Other Top");
    // The clashing file was written behind the manager's back, so a rescan is needed before the
    // manager knows about it.
    manager->refreshUserPresets();
    // X/Top.xml holds a preset named "Other Top", yet the move is still refused, so the clash is
    // on the file name in the target folder.
    EXPECT_FALSE (manager->moveUserPreset (userIndex ("Top"), "X"));
    EXPECT_FALSE (manager->moveUserPreset (0, "X"));
}

TEST_F (EditingTest, GroupRenamesFollowTheRealFolderPath)
{
    writePreset ("Bass/Sub/Dark.xml", "Dark");
    // Bassline starts with the letters "Bass". Its favourite must not be re-keyed by a rename of
    // the Bass folder, as the next checks show.
    writePreset ("Bassline/X.xml", "X");
    load();
    manager->setFavorite (userIndex ("Dark", "Bass/Sub"), true);
    manager->setFavorite (userIndex ("X", "Bassline"), true);

    // Typed paths with trailing slashes and dot pieces still re-key the favourites.
    ASSERT_TRUE (manager->renameUserGroup ("Bass/", "Synth/./Bass/"));
    EXPECT_EQ (manager->favorites, (juce::StringArray{"Synth/Bass/Sub/Dark.xml", "Bassline/X.xml"}));
    EXPECT_TRUE (manager->isFavorite (userIndex ("Dark", "Synth/Bass/Sub")));

    // As this test expects, the ".." piece does not climb out of "a": the result is the group
    // "a/Low".
    ASSERT_TRUE (manager->renameUserGroup ("Synth/Bass/Sub", "a/../Low"));
    EXPECT_TRUE (manager->isFavorite (userIndex ("Dark", "a/Low")));
    EXPECT_TRUE (manager->isFavorite (userIndex ("X", "Bassline")));
}

TEST_F (EditingTest, GroupRenamesThatCannotWorkAreRefused)
{
    writePreset ("A/p.xml", "p");
    writePreset ("B/q.xml", "q");
    load();
    // Snapshot of the user preset names, to show at the end that none of the refused renames
    // changed the list.
    const auto before = userNames (*manager);

    // Refused because folder B already exists.
    EXPECT_FALSE (manager->renameUserGroup ("A", "B"));       // occupied
    // Refused because a folder cannot be moved inside itself.
    EXPECT_FALSE (manager->renameUserGroup ("A", "A/Inner")); // into itself
    EXPECT_FALSE (manager->renameUserGroup ("", "C"));
    EXPECT_FALSE (manager->renameUserGroup ("A", "  "));
    EXPECT_FALSE (manager->renameUserGroup ("Missing", "C"));
    // "A/" names the same folder as "A", which counts as success with nothing to move.
    EXPECT_TRUE (manager->renameUserGroup ("A", "A/")); // the same folder
    // Paths that name the library itself never move it.
    for (const char* root : {"..", "/", "./.", "../.."})
        EXPECT_FALSE (manager->renameUserGroup (root, "Moved")) << root;
    EXPECT_FALSE (presetDir().getChildFile ("Moved").exists());
    EXPECT_TRUE (presetDir().getChildFile ("A/p.xml").existsAsFile());
    EXPECT_EQ (userNames (*manager), before);
}

TEST_F (EditingTest, DeletingAGroupCountsItsOwnPresetsAndDropsAllFavourites)
{
    // Five presets in G, two of them in G/Sub. Each preset's name is its file stem, taken through
    // a juce::File built on "/" + the relative path.
    for (const char* f : {"G/a.xml", "G/b.xml", "G/c.xml", "G/Sub/d.xml", "G/Sub/e.xml"})
        writePreset (f, juce::File (juce::String ("/") + f).getFileNameWithoutExtension());
    // Gx starts with the letter G but is a separate folder, and it must survive the deletion of G.
    writePreset ("Gx/k.xml", "k");
    load();
    // Every user preset is marked as a favourite, plus the factory preset at index 0.
    for (int i = (int)manager->factoryCount; i < manager->getNumPresets(); ++i)
        manager->setFavorite (i, true);
    manager->setFavorite (0, true);

    // An empty group, a missing one and ".." each delete nothing and return 0. The last checks
    // that the library root is still there.
    EXPECT_EQ (manager->deleteUserGroup (""), 0);
    EXPECT_EQ (manager->deleteUserGroup ("Nope"), 0);
    EXPECT_EQ (manager->deleteUserGroup (".."), 0);
    EXPECT_TRUE (presetDir().isDirectory());

    // Returns 3, counting only the presets directly in G and not the two in G/Sub, although the
    // whole G tree is removed.
    EXPECT_EQ (manager->deleteUserGroup ("G/"), 3);
    EXPECT_FALSE (presetDir().getChildFile ("G").exists());
    EXPECT_EQ (userNames (*manager), std::vector<juce::String>{"k"});
    // Favourites for G and G/Sub are all dropped, while the factory mark "factory/0/Init" and the
    // Gx mark are kept.
    EXPECT_EQ (manager->favorites, (juce::StringArray{"Gx/k.xml", "factory/0/Init"}));
}

TEST_F (EditingTest, DeletingAPresetDropsItsFavouriteOnlyWhenTheFileIsGone)
{
    writePreset ("A/B/Gone.xml", "Gone");
    writePreset ("Stuck/Kept.xml", "Kept");
    load();
    manager->setFavorite (userIndex ("Gone", "A/B"), true);
    manager->setFavorite (userIndex ("Kept", "Stuck"), true);

    // A factory index is ignored, and nothing is deleted.
    manager->deleteUserPreset (0); // factory: nothing
    manager->deleteUserPreset (userIndex ("Gone", "A/B"));
    // Deleting the only preset in A/B prunes both A/B and A, and drops its favourite.
    EXPECT_FALSE (presetDir().getChildFile ("A").exists());
    EXPECT_EQ (manager->favorites, juce::StringArray{"Stuck/Kept.xml"});

    // A file that cannot be deleted keeps its mark.
    const int kept = userIndex ("Kept", "Stuck");
    {
        // The lock lives only inside this block. Its destructor restores the file or folder at the
        // closing brace, before the checks below and the fixture's cleanup.
        Undeletable lock (presetDir().getChildFile ("Stuck/Kept.xml"));
        // When neither lock could be applied the test skips rather than passing without a failed
        // delete. GTEST_SKIP leaves the block, so the lock's destructor still runs.
        if (!lock.active)
            GTEST_SKIP() << "no way to make a deletion fail here";
        manager->deleteUserPreset (kept);
    }
    EXPECT_TRUE (presetDir().getChildFile ("Stuck/Kept.xml").existsAsFile());
    // The file is still present, so its favourite mark is kept.
    EXPECT_EQ (manager->favorites, juce::StringArray{"Stuck/Kept.xml"});
}
