/*
 * Tests importing and exporting banks and single presets through the preset manager, inside a
 * library fixture with its own app-data folder. The file puts its own versions in place of the C
 * library's sync calls: each one counts the call, can run a hook on the first call, and passes the
 * call to the kernel. This lets a test see how often an import syncs and what is on disk at that
 * moment. Other tests cover numbering of clashing names, banks with nothing usable, keeping groups
 * and names inside the preset folder, what an export contains, round trips, and imports on a disk
 * that fails part-way.
 */
#include "PresetTestSupport.h"
#include "support/FailingDisk.h"

#include <atomic>
#include <functional>
#include <sys/syscall.h>
#include <unistd.h>

using namespace vesk;
using vesk::test::userNames;

// Every call that syncs files to disk made in this test program is counted on its way to the
// kernel; a test may also look at the disk when the first one comes.
namespace
{
// Counts every sync since it was last zeroed; a test zeroes it just before the work it measures.
std::atomic<int> syncCalls{0};
// Runs at the first sync after the count is zeroed; it is left empty when no test needs it.
std::function<void()> onFirstSync;

int countedSync (long call, int fd)
{
    // The post-increment sees 0 only on the first call, so the hook fires once per reset of the
    // count.
    if (syncCalls++ == 0 && onFirstSync)
        onFirstSync();
    // Calls the kernel through syscall rather than the library functions, which would land back in
    // these overrides. sync takes no descriptor; the others pass fd on.
    return call == SYS_sync ? (int)::syscall (call) : (int)::syscall (call, fd);
}
} // namespace

// Defining these with C linkage in the test program puts them in place of the C library's own, so
// every sync call made by name from this program passes through countedSync.
extern "C" int fsync (int fd)
{
    return countedSync (SYS_fsync, fd);
}
extern "C" int fdatasync (int fd)
{
    return countedSync (SYS_fdatasync, fd);
}
extern "C" int syncfs (int fd)
{
    return countedSync (SYS_syncfs, fd);
}
// sync returns nothing, so the result of the call is dropped.
extern "C" void sync()
{
    countedSync (SYS_sync, -1);
}

namespace
{
// Each test gets a manager that the fixture makes over its folder, plus a parameter host to save
// and export from.
class BankTest : public vesk::test::LibraryFixture
{
protected:
    BankTest()
        : manager (makeManager())
    {
    }

    // Writes the XML header and the body to a file directly in appData, outside the preset folder.
    juce::File writeBank (const juce::String& fileName, const juce::String& body)
    {
        const auto file = appData.getChildFile (fileName);
        writeText (file, "<?xml version=\"1.0\"?>\n" + body);
        return file;
    }

    // Collects the files of the user presets, which follow the factory presets in the list.
    std::vector<juce::File> userFiles() const
    {
        std::vector<juce::File> files;
        for (size_t i = manager->factoryCount; i < manager->presets.size(); ++i)
            files.push_back (manager->presets[i].file);
        return files;
    }

    std::unique_ptr<PresetManager> manager;
    vesk::test::ParameterHost host;
};
} // namespace

TEST_F (BankTest, ImportingTwiceKeepsBothCopiesUnderNumberedFiles)
{
    const auto bank = writeBank ("Chip Pack.veskbank", "<BrennikBank><BrennikPreset name=\"Pad\"/>"
                                                       "<BrennikPreset category=\"Lead\"/><Junk/>"
                                                       "<BrennikPreset name=\"Pad\"/></BrennikBank>");
    juce::File first;
    // The Junk element is skipped, so three of the four children are imported, and first receives
    // the file written for the first of them.
    EXPECT_EQ (manager->importBank (bank, &first), 3);
    EXPECT_EQ (first, presetDir().getChildFile ("Pad.xml"));
    EXPECT_EQ (manager->importBank (bank, nullptr), 3);

    // Names in the list stay as imported, while file names take the next free number: the four
    // Pads from two imports become Pad, Pad 2, Pad 3 and Pad 4.
    EXPECT_EQ (userNames (*manager),
               (std::vector<juce::String>{"Imported 2", "Imported 2", "Pad", "Pad", "Pad", "Pad"}));
    for (const char* f : {"Pad.xml", "Pad 2.xml", "Pad 3.xml", "Pad 4.xml", "Imported 2.xml", "Imported 2 2.xml"})
        EXPECT_TRUE (presetDir().getChildFile (f).existsAsFile()) << f;

    const auto* pad = manager->getPreset (manager->indexOfPresetFile (first));
    ASSERT_NE (pad, nullptr);
    EXPECT_EQ (pad->category, "Chip Pack"); // the file name stands in for a missing bank name
    EXPECT_EQ (manager->getPreset (manager->indexOfPreset ("Imported 2", {}))->category, "Lead");
}

TEST_F (BankTest, UnusableBanksImportNothing)
{
    writePreset ("Late.xml", "Late"); // appears only if something reloads the list
    const auto empty = writeBank ("empty.veskbank", "<BrennikBank name=\"x\"><Other/></BrennikBank>");
    const auto single = writeBank ("single.veskbank", "<BrennikPreset name=\"s\"/>");
    const auto broken = writeBank ("broken.veskbank", "<BrennikBank name=\"x\"><BrennikPreset name=\"s\"/>");
    juce::File first ("/untouched");
    for (const auto& f : {empty, single, broken, appData.getChildFile ("missing")})
        EXPECT_EQ (manager->importBank (f, &first), 0) << f.getFileName();
    EXPECT_EQ (first, juce::File ("/untouched"));
    EXPECT_TRUE (userNames (*manager).empty());
    // importPreset takes both shapes of file, yet it still refuses the empty bank and the broken
    // XML with -1.
    EXPECT_EQ (manager->importPreset (empty), -1);
    EXPECT_EQ (manager->importPreset (broken), -1);
}

TEST_F (BankTest, GroupsAndNamesFromFilesStayInsideTheLibrary)
{
    const auto bank = writeBank ("b.veskbank", "<BrennikBank name=\"b\">"
                                               "<BrennikPreset name=\"Up\" group=\"../../escape\"/>"
                                               "<BrennikPreset name=\"Home\" group=\"~\"/>"
                                               "<BrennikPreset name=\"Abs\" group=\"/etc/x\"/>"
                                               "<BrennikPreset name=\"../../../../tmp/evil\"/>"
                                               "<BrennikPreset name=\"~root\" group=\" . / .. \"/>"
                                               "</BrennikBank>");
    // All five presets are imported, and each lands inside the preset folder. Groups lose their .
    // and .. parts and their leading slash, a ~ is kept as a plain name, and the separators in a
    // name become underscores.
    EXPECT_EQ (manager->importBank (bank, nullptr), 5);
    EXPECT_TRUE (presetDir().getChildFile ("escape/Up.xml").existsAsFile());
    EXPECT_TRUE (juce::File (presetDir().getFullPathName() + "/~/Home.xml").existsAsFile());
    EXPECT_TRUE (presetDir().getChildFile ("etc/x/Abs.xml").existsAsFile());
    EXPECT_TRUE (presetDir().getChildFile (".._.._.._.._tmp_evil.xml").existsAsFile());
    EXPECT_TRUE (juce::File (presetDir().getFullPathName() + "/~root.xml").existsAsFile());
    // No escape folder appears beside the preset folder, so the .. parts were not followed.
    EXPECT_FALSE (appData.getChildFile ("escape").exists());
    EXPECT_EQ (manager->getNumPresets() - (int)manager->factoryCount, 5);
}

TEST_F (BankTest, ALinkOutOfTheLibraryIsNotWrittenThroughAndNotCounted)
{
    const auto outside = appData.getChildFile ("Outside");
    outside.createDirectory();
    // Linked is a symbolic link in the preset folder that points out to Outside, and Blocked is a
    // plain file where a group folder would have to go.
    ASSERT_TRUE (outside.createSymbolicLink (presetDir().getChildFile ("Linked"), true));
    writeText (presetDir().getChildFile ("Blocked"), "a file where a folder would go");

    const auto bank = writeBank ("b.veskbank", "<BrennikBank name=\"b\">"
                                               "<BrennikPreset name=\"Out\" group=\"Linked\"/>"
                                               "<BrennikPreset name=\"Nowhere\" group=\"Blocked\"/>"
                                               "<BrennikPreset name=\"In\" group=\"Fine\"/>"
                                               "</BrennikBank>");
    juce::File first;
    // Only In is written. The linked group is not written through, and the blocked group cannot be
    // made, so first names Fine/In.xml.
    EXPECT_EQ (manager->importBank (bank, &first), 1);
    EXPECT_EQ (first, presetDir().getChildFile ("Fine/In.xml"));
    // Outside staying empty shows that nothing was written through the link.
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    const auto single = writeBank ("s.veskpreset", "<BrennikPreset name=\"Out\" group=\"Linked\"/>");
    EXPECT_EQ (manager->importPreset (single), -1);
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (BankTest, ImportPresetPlacesSinglesAndBanks)
{
    host.setPlain ("p1Volume", 7.0f);
    const auto single = appData.getChildFile ("Mine.veskpreset");
    // Exports to a file outside the library, then imports it back as a single preset, which
    // arrives with no group.
    ASSERT_TRUE (manager->exportPreset ("Mine", host.apvts, single, nullptr));
    const int index = manager->importPreset (single);
    ASSERT_GE (index, (int)manager->factoryCount);
    EXPECT_EQ (manager->getPresetName (index), "Mine");
    EXPECT_EQ (manager->getPresetGroup (index), "");

    const auto bank = writeBank ("b.veskbank", "<BrennikBank name=\"b\"><BrennikPreset name=\"Z1\" group=\"G\"/>"
                                               "<BrennikPreset name=\"A0\"/></BrennikBank>");
    // For a bank, importPreset returns the index of the bank's first entry, here Z1 in group G.
    const int first = manager->importPreset (bank);
    EXPECT_EQ (manager->getPresetName (first), "Z1");
    EXPECT_EQ (manager->getPresetGroup (first), "G");

    const auto grouped = writeBank ("g.veskpreset", "<BrennikPreset group=\"Keys\"/>");
    // A preset with no name takes its file's name, g, and keeps its group.
    EXPECT_EQ (manager->getPresetName (manager->importPreset (grouped)), "g");
    EXPECT_GE (manager->indexOfPreset ("g", "Keys"), 0);
}

TEST_F (BankTest, ExportedCurrentSoundCarriesNoRoutingOrPlacement)
{
    host.setPlain ("splitChP1", 11.0f);
    host.setPlain ("modFilterReso", 0.33f);
    std::array<StepSequenceData, 8> steps;
    steps[6].numVol = 1;
    const auto file = appData.getChildFile ("x.veskpreset");
    ASSERT_TRUE (manager->exportPreset ("Out", host.apvts, file, &steps));
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // The root carries a single attribute and no SplitMap child, so routing and placement are left
    // out of the export.
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getChildByName ("SplitMap"), nullptr);
    EXPECT_NE (xml->getChildByName ("StepSeq"), nullptr);
    // One child element per saved parameter, plus the StepSeq element.
    EXPECT_EQ (xml->getNumChildElements(), PresetManager::savedParameterIds().size() + 1);
    EXPECT_EQ (manager->getNumPresets(), (int)manager->factoryCount); // no reload into the list

    // Export fails when the target folder does not exist, instead of creating it.
    EXPECT_FALSE (manager->exportPreset ("Out", host.apvts, appData.getChildFile ("no/such/folder/x"), nullptr));
}

TEST_F (BankTest, BankExportRoundTripsAGroupTree)
{
    host.setPlain ("p1Duty", 2.0f);
    std::array<StepSequenceData, 8> steps;
    steps[0].numPitch = 3;
    steps[0].pitch = {0, 7, 12};
    ASSERT_TRUE (manager->saveUserPreset ("Top", host.apvts, nullptr, "Set", true));
    ASSERT_TRUE (manager->saveUserPreset ("Deep", host.apvts, &steps, "Set/Inner", false));
    ASSERT_TRUE (manager->createUserGroup ("Set/Empty"));

    std::vector<int> indices;
    for (int i = (int)manager->factoryCount; i < manager->getNumPresets(); ++i)
        indices.push_back (i);
    // Adds -1 and the index one past the end, both out of range, and factory preset 0. The bank
    // holds three entries, so the two out-of-range indices are dropped and the factory preset is
    // kept.
    indices.insert (indices.begin(), {-1, 0});
    indices.push_back (manager->getNumPresets());
    const auto bankFile = appData.getChildFile ("backup.veskbank");
    // The bank holds the factory preset and two user presets, which matches the three children
    // checked below.
    ASSERT_TRUE (manager->exportBank ("Backup", indices, bankFile));
    EXPECT_FALSE (manager->exportBank ("Backup", indices, appData.getChildFile ("missing/dir/x.veskbank")));

    auto xml = juce::parseXML (bankFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("category"), "Basics");

    // Copies the manager before the folder is wiped, so the saved values can be compared after the
    // bank is imported again.
    const auto original = *manager;
    presetDir().deleteRecursively();
    manager->refreshUserPresets();
    EXPECT_EQ (manager->importBank (bankFile, nullptr), 3);

    EXPECT_TRUE (presetDir().getChildFile ("Set/Inner/Deep.xml").existsAsFile());
    // An empty group holds no preset, so the round trip does not bring it back.
    EXPECT_FALSE (presetDir().getChildFile ("Set/Empty").exists());
    const int deep = manager->indexOfPreset ("Deep", "Set/Inner");
    const int oldDeep = original.indexOfPreset ("Deep", "Set/Inner");
    ASSERT_GE (deep, 0);
    // Deep's parameters and step data come back exactly as they were saved.
    EXPECT_EQ (manager->presets[(size_t)deep].params, original.presets[(size_t)oldDeep].params);
    EXPECT_EQ (manager->presets[(size_t)deep].stepSeq[0].pitch[2], 12);
    const auto* top = manager->getPreset (manager->indexOfPreset ("Top", "Set"));
    ASSERT_NE (top, nullptr);
    // Top keeps its split map through the bank, and its category becomes the bank's name.
    EXPECT_TRUE (top->hasSplitMap);
    EXPECT_EQ (top->category, "Backup");
    EXPECT_NE (manager->getPreset (manager->indexOfPreset ("Init", {})), manager->getPreset (0));
}

TEST_F (BankTest, ANameTakenByAFolderOrADanglingLinkGetsTheNextNumber)
{
    // Neither is a file, but each takes the name all the same.
    ASSERT_TRUE (presetDir().getChildFile ("Pad.xml").createDirectory().wasOk());
    // Lead.xml and Bell 2.xml are made as links to Gone, which does not exist, so both links
    // dangle.
    ASSERT_TRUE (presetDir().getChildFile ("Gone").createSymbolicLink (presetDir().getChildFile ("Lead.xml"), true));
    ASSERT_TRUE (presetDir().getChildFile ("Gone").createSymbolicLink (presetDir().getChildFile ("Bell 2.xml"), true));

    const auto bank = writeBank ("b.veskbank", "<BrennikBank name=\"b\"><BrennikPreset name=\"Pad\"/>"
                                               "<BrennikPreset name=\"Lead\"/><BrennikPreset name=\"Bell\"/>"
                                               "<BrennikPreset name=\"Bell\"/></BrennikBank>");
    EXPECT_EQ (manager->importBank (bank, nullptr), 4);
    // Pad.xml is a folder and Lead.xml a link, so both presets move to number 2. Bell.xml is free,
    // and the second Bell skips the linked Bell 2 and takes Bell 3.
    for (const char* written : {"Pad 2.xml", "Lead 2.xml", "Bell.xml", "Bell 3.xml"})
        EXPECT_TRUE (presetDir().getChildFile (written).existsAsFile()) << written;

    const int single = manager->importPreset (writeBank ("s.veskpreset", "<BrennikPreset name=\"Lead\"/>"));
    // Lead 2 is now taken as well, so a single preset named Lead gets Lead 3.
    EXPECT_EQ (manager->getPresetFile (single), presetDir().getChildFile ("Lead 3.xml"));
}

TEST_F (BankTest, ALargeBankArrivesWholeWithAFewSyncsNotOnePerEntry)
{
    // Uses the manager's maxBankEntries as the count. The entries are spread over four groups in
    // turn, and entry i sets p1Volume to i % 16.
    constexpr int entries = PresetManager::maxBankEntries;
    const juce::StringArray groups ({"", "Keys", "Keys/Soft", "Drums"});
    juce::MemoryOutputStream body;
    body << "<BrennikBank name=\"Big\">";
    for (int i = 0; i < entries; ++i)
        body << "<BrennikPreset name=\"Entry " << i << "\" group=\"" << groups[i % groups.size()] << "\">"
             << "<Param id=\"p1Volume\" value=\"" << i % 16 << "\"/></BrennikPreset>";
    body << "</BrennikBank>";
    const auto bank = writeBank ("big.veskbank", body.toString());
    writePreset ("Entry 0.xml", "Mine"); // never replaced: the bank's "Entry 0" takes the next number

    const auto xmlFilesNow = [this]
    { return presetDir().findChildFiles (juce::File::findFiles, true, "*.xml").size(); };
    int namesAtFirstSync = -1;
    // At the first sync, only one .xml file, the existing Entry 0, may be visible. A larger count
    // means entry names appeared before their contents were synced.
    onFirstSync = [&] { namesAtFirstSync = xmlFilesNow(); };
    syncCalls = 0;
    juce::File first;
    const int imported = manager->importBank (bank, &first);
    // exchange reads the count and zeroes it in one step, so no later sync adds to it.
    const int syncs = syncCalls.exchange (0);
    onFirstSync = nullptr;

    EXPECT_EQ (imported, entries);
    // At most 8 syncs for all the entries together.
    EXPECT_LE (syncs, 8) << "syncs to disk for " << entries << " entries";
    EXPECT_EQ (namesAtFirstSync, 1) << "an entry's name appeared before its text was synced";
    // The existing Entry 0.xml pushes the bank's first entry to Entry 0 2.xml.
    EXPECT_EQ (first, presetDir().getChildFile ("Entry 0 2.xml"));
    EXPECT_EQ (manager->loadPresetFromFile (presetDir().getChildFile ("Entry 0.xml"))->name, "Mine");

    // Every entry is there, whole and readable, and nothing else: no temporary file is left.
    EXPECT_EQ (presetDir().findChildFiles (juce::File::findFiles, true).size(), entries + 1);
    ASSERT_EQ (manager->getNumPresets() - (int)manager->factoryCount, entries + 1);
    std::vector<bool> seen (entries, false);
    for (int index = (int)manager->factoryCount; index < manager->getNumPresets(); ++index)
    {
        const auto& preset = manager->presets[(size_t)index];
        if (preset.name == "Mine")
            continue;
        // Reads the index back from the name, so each entry can be matched with its group and
        // value and counted only once.
        const int i = preset.name.fromFirstOccurrenceOf ("Entry ", false, false).getIntValue();
        ASSERT_TRUE (i >= 0 && i < entries && !seen[(size_t)i]) << preset.name;
        seen[(size_t)i] = true;
        EXPECT_EQ (preset.group, groups[i % groups.size()]) << preset.name;
        ASSERT_EQ (preset.params.size(), 1u) << preset.name;
        EXPECT_EQ (preset.params[0].second, (float)(i % 16)) << preset.name;
        EXPECT_EQ (preset.category, "Big");
    }
}

TEST_F (BankTest, AnImportThatCannotWriteEverythingCountsOnlyWhatLastsAndSaysWhy)
{
    using Problem = PresetManager::ImportResult::Problem;
    constexpr int entries = 200;
    juce::String body ("<BrennikBank name=\"Big\">");
    for (int i = 0; i < entries; ++i)
        body << "<BrennikPreset name=\"Entry " << i << "\"><Param id=\"p1Volume\" value=\"9\"/></BrennikPreset>";
    const auto bank = writeBank ("big.veskbank", body + "</BrennikBank>");

    using Disk = testsupport::FailingDisk::Settings;
    // Each case runs the import under a different disk fault and states whether some, none or all
    // of the entries should remain, and which problem is reported.
    const struct
    {
        const char* what;
        Disk disk;
        bool some; // some are imported, but not all
        int imported;
        Problem problem;
    } cases[] = {
        {"the disk fills part-way", {8000, ENOSPC, false, false}, true, 0, Problem::diskFull},
        {"the disk is full", {0, ENOSPC, false, false}, false, 0, Problem::diskFull},
        {"the folder may not be written", {0, EACCES, false, false}, false, 0, Problem::noPermission},
        {"the names cannot be synced", {SIZE_MAX, 0, true, true}, false, 0, Problem::writeFailed},
        {"the file system cannot be synced as a whole", {SIZE_MAX, 0, true, false}, false, entries, Problem::none},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty preset folder and a list that matches it.
        presetDir().deleteRecursively();
        manager->refreshUserPresets();

        PresetManager::ImportResult result;
        {
            // The failing disk exists only for the import, inside this block, so the checks below
            // see the real disk.
            const testsupport::FailingDisk disk (c.disk);
            result = manager->importBankFile (bank);
        }
        // The bank is read and all 200 entries are counted even when none of them can be written.
        EXPECT_TRUE (result.recognised);
        EXPECT_EQ (result.presets, entries);
        if (c.some)
        {
            EXPECT_GT (result.imported, 0);
            EXPECT_LT (result.imported, entries);
        }
        else
        {
            // Without the some flag, the count must match exactly: 0 when the disk is full, access
            // is denied or the names cannot be synced, and all 200 when only the whole-file-system
            // sync fails.
            EXPECT_EQ (result.imported, c.imported);
        }
        EXPECT_EQ (result.problem, c.problem);

        // What is reported is what the library holds, and nothing else is left in its folder.
        EXPECT_EQ (manager->getNumPresets() - (int)manager->factoryCount, result.imported);
        EXPECT_EQ (presetDir().findChildFiles (juce::File::findFiles, true).size(), result.imported);
        if (result.imported > 0)
        {
            // When any entry remains, the first file reported is Entry 0's.
            EXPECT_EQ (result.firstFile, presetDir().getChildFile ("Entry 0.xml"));
        }
    }
}
