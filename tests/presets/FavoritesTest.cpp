/*
 * Tests of the preset manager's favourites: how each preset gets its key, how the favourites file
 * is read and rewritten as marks change, and how keys follow renamed groups. Each test sets up a
 * library through the fixture, makes one or more managers with makeManager, acts through
 * setFavorite or the rekeying calls, then reads the file back with keysOnDisk. The last tests
 * point two managers at one file, in this process or in child processes, and check that neither
 * writer loses the other's marks.
 */
#include "PresetTestSupport.h"

#include "presets/PresetXml.h"
#include "support/SpoiledLockFiles.h"

using namespace vesk;

namespace
{
class FavoritesTest : public vesk::test::LibraryFixture
{
protected:
    // The same path the manager reports from favoritesFile, as the first test checks.
    juce::File favFile() const { return appData.getChildFile ("Presets-favorites.xml"); }

    // Parses the file afresh, so a test sees what was written rather than any manager's in-memory
    // list; a missing or unparsable file reads as no keys.
    juce::StringArray keysOnDisk() const
    {
        auto xml = juce::parseXML (favFile());
        return xml == nullptr ? juce::StringArray() : readFavoritesXml (*xml);
    }

    // Builds a favourites file by hand so a test can start from given keys; keys go in without
    // escaping, so they must hold no quotes or ampersands.
    void writeFavorites (std::initializer_list<const char*> keys)
    {
        juce::String text ("<Favorites>");
        for (const auto* key : keys)
            text << "<Fav key=\"" << key << "\"/>";
        writeText (favFile(), text + "</Favorites>");
    }
};
} // namespace

// Factory presets are keyed "factory/<engine mode>/<name>", user presets by their path under the
// preset folder, so "Shown Name" does not appear in the key.
TEST_F (FavoritesTest, KeysNameFactoryPresetsByEngineAndUserPresetsByPath)
{
    writePreset ("Bass/Dark Lead.xml", "Shown Name");
    auto m = makeManager();
    EXPECT_EQ (m->favoritesFile(), favFile());
    EXPECT_EQ (m->favoriteKey (0), "factory/0/Init");
    // User presets follow the factory block, so index factoryCount is the first user preset.
    EXPECT_EQ (m->favoriteKey ((int)m->factoryCount), "Bass/Dark Lead.xml");

    // Factory records that are Modern, or that lack an engine entry.
    auto modern = m->makePreset ("Glass", {{"engineMode", 1.0f}});
    Preset bare;
    bare.name = "Bare";
    // The two records go at the end of the factory block and factoryCount grows by two so they
    // count as factory presets; Glass, made with engineMode 1, keys as mode 1, and Bare, with no
    // parameters at all, keys as mode 0.
    m->presets.insert (m->presets.begin() + (long)m->factoryCount, {modern, bare});
    m->factoryCount += 2;
    EXPECT_EQ (m->favoriteKey ((int)m->factoryCount - 2), "factory/1/Glass");
    EXPECT_EQ (m->favoriteKey ((int)m->factoryCount - 1), "factory/0/Bare");
}

// Only Fav elements are read, whatever the root is called; the repeated "a.xml" is kept once and
// the Fav with no key becomes one empty key, which saving writes back as key="".
TEST_F (FavoritesTest, RepeatedAndMissingKeysLoadOnce)
{
    writeText (favFile(),
               "<favorites><Fav key=\"a.xml\"/><Other key=\"b.xml\"/><Fav key=\"a.xml\"/><Fav/></favorites>");
    auto m = makeManager();
    EXPECT_EQ (m->favorites, (juce::StringArray{"a.xml", ""}));
    m->saveFavorites();
    EXPECT_EQ (keysOnDisk(), (juce::StringArray{"a.xml", ""}));
    EXPECT_TRUE (favFile().loadFileAsString().contains ("<Fav key=\"\"/>"));
}

// Indices -1 and getNumPresets are out of range and must not create the file; any valid call
// writes it, even one that changes nothing.
TEST_F (FavoritesTest, MarkingRewritesTheFileAndIgnoresBadIndices)
{
    auto m = makeManager();
    m->setFavorite (-1, true);
    m->setFavorite (m->getNumPresets(), true);
    EXPECT_FALSE (favFile().exists());

    m->setFavorite (0, false); // not a favourite, still written
    EXPECT_TRUE (favFile().existsAsFile());
    EXPECT_TRUE (keysOnDisk().isEmpty());

    // Marking twice stores a single key.
    m->setFavorite (0, true);
    m->setFavorite (0, true);
    EXPECT_TRUE (m->isFavorite (0));
    EXPECT_EQ (keysOnDisk(), juce::StringArray{"factory/0/Init"});
    EXPECT_FALSE (m->isFavorite (-1));
}

// getFavoriteIndices follows list order, not marking order: marks at a + 1, 0 and a come back as
// {0, a, a + 1}.
TEST_F (FavoritesTest, IndicesFollowTheListOrder)
{
    writePreset ("a.xml", "a");
    writePreset ("b.xml", "b");
    auto m = makeManager();
    const int a = (int)m->factoryCount;
    m->setFavorite (a + 1, true);
    m->setFavorite (0, true);
    m->setFavorite (a, true);
    EXPECT_EQ (m->getFavoriteIndices(), (std::vector<int>{0, a, a + 1}));

    // Marks for a list in its own order, repeats and bad indices included; a blank key marks nothing.
    m->setFavorite (a, false);
    m->favorites.add ({});
    // After unmarking a, marks remain at 0 and a + 1, so the answers run true, false (index -1),
    // false, true, true (a repeat), false (a + 2 is past the two user presets); the blank key
    // added above must match no preset.
    EXPECT_EQ (m->favoriteMarks ({a + 1, -1, a, 0, a + 1, a + 2}),
               (std::vector<bool>{true, false, false, true, true, false}));
}

// Rekeying "Bass" touches only keys whose first folder is exactly Bass, so "Bassline/X.xml" stays;
// real factory keys are never rekeyed, but "factory/Y.xml" is a user path in a folder named
// factory and is dropped.
TEST_F (FavoritesTest, GroupPrefixesMatchWholeFolderNamesAndNeverFactoryKeys)
{
    writeFavorites ({"Bass/Sub/Dark.xml", "Bassline/X.xml", "factory/0/Init", "factory/Y.xml", "Bass/Top.xml"});
    auto m = makeManager();
    m->rekeyFavoritePrefix ("Bass", "Synth/Bass");
    EXPECT_EQ (keysOnDisk(), (juce::StringArray{"Synth/Bass/Sub/Dark.xml", "Bassline/X.xml", "factory/0/Init",
                                                "factory/Y.xml", "Synth/Bass/Top.xml"}));
    // An empty new prefix removes the matching keys instead of renaming them.
    m->rekeyFavoritePrefix ("factory", {});
    EXPECT_EQ (keysOnDisk(), (juce::StringArray{"Synth/Bass/Sub/Dark.xml", "Bassline/X.xml", "factory/0/Init",
                                                "Synth/Bass/Top.xml"}));
    m->rekeyFavoritePrefix ("Synth", {});
    EXPECT_EQ (m->favorites, (juce::StringArray{"Bassline/X.xml", "factory/0/Init"}));

    // A rekey that matches nothing must not write the file, checked by both its text and its
    // modification time.
    const auto stamp = favFile().getLastModificationTime();
    const auto text = favFile().loadFileAsString();
    m->rekeyFavoritePrefix ("Nothing", "Else");
    m->rekeyFavorite ("missing.xml", "other.xml");
    EXPECT_EQ (favFile().loadFileAsString(), text);
    EXPECT_EQ (favFile().getLastModificationTime(), stamp);
}

// A file that fails to parse loads as no favourites and stays in place; only the first write moves
// it aside to ".bad" before writing the new file.
TEST_F (FavoritesTest, AnUnreadableFileIsKeptAsideNotOverwritten)
{
    const juce::String corrupt ("<Favorites><Fav key=\"Bass/Precious.xml\"/><Fav key=");
    writeText (favFile(), corrupt);
    auto m = makeManager();
    EXPECT_TRUE (m->favorites.isEmpty());
    EXPECT_EQ (favFile().loadFileAsString(), corrupt); // loading leaves it alone

    m->setFavorite (0, true);
    EXPECT_EQ (keysOnDisk(), juce::StringArray{"factory/0/Init"});
    const auto aside = appData.getChildFile ("Presets-favorites.xml.bad");
    ASSERT_TRUE (aside.existsAsFile());
    EXPECT_EQ (aside.loadFileAsString(), corrupt);

    // A second bad file does not replace the first one kept aside.
    writeText (favFile(), "garbage");
    m->setFavorite (0, false);
    EXPECT_EQ (aside.loadFileAsString(), corrupt);
    EXPECT_EQ (appData.getChildFile ("Presets-favorites.xml.bad-2").loadFileAsString(), "garbage");
}

// Each write merges with what is on disk, so the second manager's mark keeps the first manager's
// Init key.
TEST_F (FavoritesTest, TwoInstancesKeepEachOthersMarks)
{
    writePreset ("Lead.xml", "Lead");
    auto first = makeManager();
    auto second = makeManager();
    const int lead = (int)first->factoryCount;

    first->setFavorite (0, true);
    second->setFavorite (lead, true);
    EXPECT_EQ (keysOnDisk(), (juce::StringArray{"factory/0/Init", "Lead.xml"}));

    // An unmark in one instance stays unmarked when the other one writes next.
    first->setFavorite (0, false);
    second->setFavorite (lead, true);
    EXPECT_EQ (keysOnDisk(), juce::StringArray{"Lead.xml"});
    EXPECT_FALSE (second->isFavorite (0));
}

// For each kind of spoiled lock file, five races between child processes must still leave every
// mark on disk.
TEST_F (FavoritesTest, AMarkSurvivesWhateverLiesAtTheLockFilesName)
{
    // Whatever keeps the lock file from being opened, two instances still exclude each other.
    const auto lockFile = favFile().getSiblingFile (favFile().getFileName() + ".lock");
    for (const auto& spoiled : testsupport::spoiledLockFiles())
    {
        lockFile.deleteFile();
        ASSERT_TRUE (spoiled.make (lockFile)) << spoiled.what;
        // Unless the spoiled entry really blocks opening the lock file, the case would test
        // nothing.
        ASSERT_TRUE (testsupport::writerCannotOpenLockFile (lockFile)) << spoiled.what;
        for (int trial = 0; trial < 5; ++trial)
        {
            favFile().deleteFile();
            auto often = makeManager();
            auto once = makeManager();
            ASSERT_TRUE (testsupport::raceInChildren (
                [&often]
                {
                    // Marks indices 1 to 20, each twice over the 40 passes, while the other child
                    // marks index 0 once.
                    for (int i = 0; i < 40; ++i)
                        often->setFavorite (1 + i % 20, true);
                },
                [&once] { once->setFavorite (0, true); }))
                << spoiled.what;

            const auto keys = keysOnDisk();
            EXPECT_TRUE (keys.contains ("factory/0/Init")) << spoiled.what << ", trial " << trial;
            for (int i = 1; i <= 20; ++i)
                EXPECT_TRUE (keys.contains (often->favoriteKey (i))) << spoiled.what << ", trial " << trial;
        }
        // Clears the spoiled entry so the next case starts from its own.
        testsupport::removeSpoiledLockFile (lockFile);
    }
}
