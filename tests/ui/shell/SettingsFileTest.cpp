/*
 * Tests where the editor's settings file lives, what reading gives when the file is missing,
 * malformed, too large or a directory, and how writes merge into what the file already holds.
 * SetUp and TearDown clear the settings, so each test starts from no file and leaves none behind.
 * The last two tests fork child processes that write at the same moment and check that neither
 * writer's key is lost. They run once with an ordinary lock file and again with each spoiled lock
 * file the support code can make.
 */
#include "support/ForkedChild.h"
#include "support/SpoiledLockFiles.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct SettingsFile : testing::Test
{
    // Clearing both before and after keeps one test's file from being seen by the next.
    void SetUp() override { uitest::clearSettings(); }
    void TearDown() override { uitest::clearSettings(); }

    // Parses the file directly rather than through readSetting, so the tests see the root's name
    // and the order of its attributes as they lie on disk; it returns null when the text does not
    // parse.
    static std::unique_ptr<juce::XmlElement> parse() { return juce::parseXML (BrennikEditor::getSettingsFile()); }
};
} // namespace

TEST_F (SettingsFile, LivesInTheUsersConfigFolder)
{
    const auto file = BrennikEditor::getSettingsFile();
    EXPECT_EQ (file.getFileName(), "ui-settings.xml");
    // The settings share their folder with the preset manager's default app-data folder.
    EXPECT_EQ (file.getParentDirectory(), vesk::PresetManager::defaultAppDataFolder());
    // Only a path is worked out, so the tests below that write a file by hand create the parent
    // folder first.
    EXPECT_FALSE (file.exists()) << "asking for the file creates nothing";
}

TEST_F (SettingsFile, NoFileGivesTheDefaults)
{
    EXPECT_EQ (BrennikEditor::readSetting ("telemetryEnabled", "1"), "1");
    for (const char* key : {"telemetryConsentSeen", "installId", "tourSeen", "lastSeenVersion", "lastUpdateCheck"})
        EXPECT_EQ (BrennikEditor::readSetting (key, {}), "") << key;
    // A missing update-check time must convert to 0 as a number.
    EXPECT_EQ (BrennikEditor::readSetting ("lastUpdateCheck", {}).getLargeIntValue(), 0);
}

TEST_F (SettingsFile, WritesKeepTheirPlaceAndTheRootsName)
{
    BrennikEditor::getSettingsFile().getParentDirectory().createDirectory();
    // A root with a foreign name and an attribute of its own, to show that writes keep both.
    BrennikEditor::getSettingsFile().replaceWithText ("<OtherRoot keep=\"yes\"/>");
    BrennikEditor::writeSetting ("tourSeen", "1");
    BrennikEditor::writeSetting ("uiScale", "1.5");
    // Rewriting tourSeen changes it in place rather than moving it after uiScale, so the expected
    // order is keep, tourSeen, uiScale.
    BrennikEditor::writeSetting ("tourSeen", "0");

    const auto root = parse();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "OtherRoot");
    ASSERT_EQ (root->getNumAttributes(), 3);
    EXPECT_EQ (root->getAttributeName (0), "keep");
    EXPECT_EQ (root->getAttributeName (1), "tourSeen");
    EXPECT_EQ (root->getAttributeValue (1), "0");
    EXPECT_EQ (root->getAttributeName (2), "uiScale");
    // readSetting also returns keys it never wrote itself.
    EXPECT_EQ (BrennikEditor::readSetting ("keep", {}), "yes");
}

TEST_F (SettingsFile, AMalformedFileIsReplacedByTheKeyWritten)
{
    BrennikEditor::getSettingsFile().getParentDirectory().createDirectory();
    // The closing bracket is missing, so the text does not parse even though it holds tourSeen.
    BrennikEditor::getSettingsFile().replaceWithText ("<BrennikSettings tourSeen=\"1\"");
    EXPECT_EQ (BrennikEditor::readSetting ("tourSeen", "none"), "none");
    // Writing into an unparsable file starts a fresh BrennikSettings root holding only this key,
    // so tourSeen is dropped.
    BrennikEditor::writeSetting ("telemetryEnabled", "0");

    const auto root = parse();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "BrennikSettings");
    EXPECT_EQ (root->getNumAttributes(), 1);
    EXPECT_EQ (root->getStringAttribute ("telemetryEnabled"), "0");
}

TEST_F (SettingsFile, AFileTooLargeOrNotAFileReadsAsDefaults)
{
    const auto file = BrennikEditor::getSettingsFile();
    file.getParentDirectory().createDirectory();
    juce::String big ("<BrennikSettings tourSeen=\"1\" pad=\"");
    // A 200 KiB padding attribute makes a well-formed file that holds tourSeen too large to be
    // read, so the default comes back.
    big << juce::String::repeatedString ("x", 200 * 1024) << "\"/>";
    file.replaceWithText (big);
    EXPECT_EQ (BrennikEditor::readSetting ("tourSeen", "none"), "none");

    file.deleteFile();
    // A directory at the file's name: reads give the default, and a write neither fails the test
    // nor replaces the directory.
    file.createDirectory();
    EXPECT_EQ (BrennikEditor::readSetting ("tourSeen", "none"), "none");
    BrennikEditor::writeSetting ("tourSeen", "1"); // lost, and nothing breaks
    EXPECT_TRUE (file.isDirectory());
    file.deleteRecursively();
}

TEST_F (SettingsFile, AnOptOutSurvivesAnotherProcessWritingSettings)
{
    // One process writes the update-check time over and over while another opts out of the usage
    // pings once; the opt-out must be in the file afterwards, every time.
    BrennikEditor::getSettingsFile().getParentDirectory().createDirectory();
    // Several trials are run because a lost write only shows when the two writers happen to
    // interleave badly.
    for (int trial = 0; trial < 10; ++trial)
    {
        uitest::clearSettings();
        // Each trial starts from telemetry enabled, so the opt-out child's write is the only way
        // the file can reach 0.
        BrennikEditor::writeSetting ("telemetryEnabled", "1");

        // Both children wait on the same start signal, so their writes begin together instead of
        // one finishing before the other is forked.
        testsupport::StartSignal go;
        testsupport::ForkedChild checker (
            [&go]
            {
                go.waitForStart();
                // The values rise by one per write, so the last value left in the file shows that
                // the checker's final write survived.
                for (int i = 0; i < 200; ++i)
                    BrennikEditor::writeSetting ("lastUpdateCheck", juce::String (1700000000000 + i));
                return 0;
            });
        testsupport::ForkedChild optOut (
            [&go]
            {
                go.waitForStart();
                BrennikEditor::writeSetting ("telemetryEnabled", "0");
                return 0;
            });
        // If either fork failed, waiting on its exit would prove nothing, so the test stops here.
        ASSERT_TRUE (checker.started() && optOut.started());
        go.start();
        EXPECT_EQ (checker.waitForExit(), std::optional<int> (0));
        EXPECT_EQ (optOut.waitForExit(), std::optional<int> (0));

        EXPECT_EQ (BrennikEditor::readSetting ("telemetryEnabled", "1"), "0") << "trial " << trial;
        // Both keys must hold their last written values; if either writer worked from a stale copy
        // of the file, it would put back the other writer's older value.
        EXPECT_EQ (BrennikEditor::readSetting ("lastUpdateCheck", {}), "1700000000199") << "trial " << trial;
    }
}

TEST_F (SettingsFile, AnOptOutSurvivesWhateverLiesAtTheLockFilesName)
{
    // Whatever keeps the lock file from being opened, the two writers still exclude each other.
    const auto file = BrennikEditor::getSettingsFile();
    file.getParentDirectory().createDirectory();
    // The lock file lies beside the settings file, named with .lock appended.
    const auto lockFile = file.getSiblingFile (file.getFileName() + ".lock");
    for (const auto& spoiled : testsupport::spoiledLockFiles())
    {
        lockFile.deleteFile();
        // Each spoiled kind must actually be made and must really stop a writer from opening the
        // lock file, or the trials below would test nothing.
        ASSERT_TRUE (spoiled.make (lockFile)) << spoiled.what;
        ASSERT_TRUE (testsupport::writerCannotOpenLockFile (lockFile)) << spoiled.what;
        for (int trial = 0; trial < 5; ++trial)
        {
            uitest::clearSettings();
            BrennikEditor::writeSetting ("telemetryEnabled", "1");
            // The same two writers as above, run in child processes by the support helper; a false
            // result stops the test for this kind.
            ASSERT_TRUE (testsupport::raceInChildren (
                []
                {
                    for (int i = 0; i < 100; ++i)
                        BrennikEditor::writeSetting ("lastUpdateCheck", juce::String (1700000000000 + i));
                },
                [] { BrennikEditor::writeSetting ("telemetryEnabled", "0"); }))
                << spoiled.what;

            EXPECT_EQ (BrennikEditor::readSetting ("telemetryEnabled", "1"), "0")
                << spoiled.what << ", trial " << trial;
            // 100 writes starting from the base value end at base plus 99.
            EXPECT_EQ (BrennikEditor::readSetting ("lastUpdateCheck", {}), "1700000000099")
                << spoiled.what << ", trial " << trial;
        }
        // Clears the spoiled file before the next kind is made, so each kind is tested alone and
        // nothing is left for later tests.
        testsupport::removeSpoiledLockFile (lockFile);
    }
}
