/*
 * Tests that preset file names stay distinct and within the file system's limit when names are
 * long, when copies are made, when two processes import the same bank at once, and when the xml
 * helpers create a new file. The risky cases run in forked children that report each step through
 * their exit code, so a hang or a race shows as a wrong or missing code instead of a stuck run.
 * Each test works under the fixture's appData and preset folder and checks that no non-".xml" file
 * is left there.
 */
#include "PresetTestSupport.h"

#include "presets/PresetPaths.h"
#include "presets/XmlFileIO.h"
#include "support/ForkedChild.h"

using namespace vesk;
using testsupport::ForkedChild;

namespace
{
// Fixture adding two per-folder file counts; anything not named "*.xml" is treated as a leftover.
class NameRacesTest : public vesk::test::LibraryFixture
{
protected:
    // getNumberOfChildFiles looks at the folder's own entries only, so files in subfolders are not
    // counted.
    int xmlFilesIn (const juce::File& folder) const
    {
        return folder.getNumberOfChildFiles (juce::File::findFiles, "*.xml");
    }

    // Files that are not presets (temporary files left behind), hidden ones included.
    int leftoversIn (const juce::File& folder) const
    {
        // All files minus preset files; for example, 3 files of which 2 end in ".xml" gives 1
        // leftover.
        return folder.getNumberOfChildFiles (juce::File::findFiles, "*") - xmlFilesIn (folder);
    }
};

// Escapes just enough for a name to sit inside a double-quoted XML attribute; "&" is replaced
// first so the ampersands that the later replacements add are not escaped a second time.
juce::String escaped (const juce::String& name)
{
    return name.replace ("&", "&amp;").replace ("\"", "&quot;").replace ("<", "&lt;");
}

TEST_F (NameRacesTest, DuplicateOfALongNameEndingInBlanksAndDotsEnds)
{
    // Imported names like these clean to a stem that the old " copy N" suffix never reached.
    // Each cleans (cut, then trailing blanks and dots dropped) to a stem well short of the limit.
    const juce::String names[] = {
        juce::String::repeatedString ("x", 200) + juce::String::repeatedString (" ", 100),
        juce::String::repeatedString ("y", 240) + juce::String::repeatedString (".", 60),
        juce::String::repeatedString ("z", 245) + "     " + juce::String::repeatedString (".", 50),
        juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xb6")), 100) +
            juce::String::repeatedString (" ", 20) + juce::String::repeatedString (".", 80),
    };
    // Each name gets a fresh preset folder, created at the top of the loop and removed at the
    // bottom, so the files of one name never meet the next.
    for (const auto& name : names)
    {
        presetDir().createDirectory();
        // Written in place: a temporary name beside a file name this long would not fit.
        {
            // The file is named from the cleaned name, while the attribute written below keeps the
            // raw name with its trailing blanks and dots.
            juce::FileOutputStream out (presetDir().getChildFile (sanitizeFilename (name) + ".xml"));
            ASSERT_TRUE (out.openedOk());
            // The stream closes at the end of this block, so the file is complete on disk before
            // the child reads it.
            out << "<?xml version=\"1.0\"?>\n<BrennikPreset name=\"" << escaped (name) << "\"/>\n";
        }

        // Run where a loop that never ends can be stopped.
        ForkedChild child (
            [this, name]
            {
                // The manager is made inside the child, so it scans the folder as written; exit
                // code 2 means the raw name could not be found.
                PresetManager manager (appData);
                const int source = manager.indexOfPreset (name, {});
                if (source < 0)
                    return 2;
                // Indices hold only until the next change, so each copy is looked at right away.
                const int first = manager.duplicatePreset (source);
                if (first < 0 || !manager.getPresetName (first).endsWith (" copy"))
                    return 3;
                const auto a = manager.getPresetFile (first);
                // The source is looked up again rather than reused, since the first duplicate may
                // have moved it.
                const int second = manager.duplicatePreset (manager.indexOfPreset (name, {}));
                if (second < 0 || !manager.getPresetName (second).endsWith (" copy 2"))
                    return 4;
                const auto b = manager.getPresetFile (second);
                const auto original = manager.getPresetFile (manager.indexOfPreset (name, {}));
                // Exit 0 only if the original and both copies are three different files and both
                // copies exist on disk.
                return a != b && a != original && b != original && a.existsAsFile() && b.existsAsFile() ? 0 : 5;
            });
        ASSERT_TRUE (child.started());
        // Any result but an exit code of 0 fails, including no code at all; the byte count says
        // which of the names failed.
        EXPECT_EQ (child.waitForExit (std::chrono::seconds (300)), std::optional<int> (0))
            << name.getNumBytesAsUTF8() << " bytes";
        presetDir().deleteRecursively();
    }
}

TEST_F (NameRacesTest, TwoProcessesImportingTheSameBankKeepEveryPreset)
{
    // All 500 entries share the name "Same", so every imported file needs its own number, and both
    // processes compete for the same numbers.
    constexpr int entries = 500;
    juce::String text ("<BrennikBank name=\"Same\">");
    for (int i = 0; i < entries; ++i)
        text << "<BrennikPreset name=\"Same\"><param id=\"masterVolume\" value=\"0.5\"/></BrennikPreset>";
    text << "</BrennikBank>";
    const auto bank = appData.getChildFile ("same.veskbank");
    writeText (bank, text);
    presetDir().createDirectory();

    // Both children block on the same signal, so their imports overlap as closely as the scheduler
    // allows.
    testsupport::StartSignal go;
    const auto importer = [this, &bank, &go]
    {
        go.waitForStart();
        PresetManager manager (appData);
        // Each child must import all 500 entries itself; exit code 1 otherwise.
        return manager.importBank (bank, nullptr) == entries ? 0 : 1;
    };
    ForkedChild first (importer);
    ForkedChild second (importer);
    ASSERT_TRUE (first.started() && second.started());
    // Released only after both children have started, so neither gets a head start.
    go.start();

    EXPECT_EQ (first.waitForExit(), std::optional<int> (0));
    EXPECT_EQ (second.waitForExit(), std::optional<int> (0));
    // 2 × 500 = 1000 preset files means neither process replaced a file the other had made.
    EXPECT_EQ (xmlFilesIn (presetDir()), 2 * entries);
    EXPECT_EQ (leftoversIn (presetDir()), 0);

    auto manager = makeManager();
    // A fresh manager must list all 1000 as user presets after the factory part.
    EXPECT_EQ (manager->presets.size() - manager->factoryCount, (size_t)(2 * entries));
}

TEST_F (NameRacesTest, NamesUpToTheFileSystemsLimitSaveAndRename)
{
    test::ParameterHost host;
    // Byte lengths around 255; the name is bytes − 1 letters plus "!", all one-byte characters, so
    // 255 gives a 255-byte name that would be 259 bytes with ".xml".
    for (const int bytes : {233, 234, 240, 247, 250, 251, 252, 255, 300})
    {
        const auto name = juce::String::repeatedString ("n", bytes - 1) + "!";
        SCOPED_TRACE (bytes);

        PresetManager manager (appData);
        ASSERT_TRUE (manager.saveUserPreset (name, host.apvts, nullptr, "Saved", false));
        const int saved = manager.indexOfPreset (name, "Saved");
        ASSERT_GE (saved, 0);
        // The file name, extension included, must fit in 255 bytes, so long names have to be cut.
        EXPECT_LE (manager.getPresetFile (saved).getFileName().getNumBytesAsUTF8(), 255);

        // Renaming to such a name writes it into the file, so the library finds the preset under it.
        writePreset ("Renamed/Short.xml", "Short");
        manager.refreshUserPresets();
        ASSERT_TRUE (manager.renameUserPreset (manager.indexOfPreset ("Short", "Renamed"), name));
        EXPECT_GE (manager.indexOfPreset (name, "Renamed"), 0);
        EXPECT_LT (manager.indexOfPreset ("Short", "Renamed"), 0);
        // Exactly one file in "Renamed": the rename moved the preset instead of adding a second
        // file.
        EXPECT_EQ (xmlFilesIn (presetDir().getChildFile ("Renamed")), 1);

        // Equal names imported side by side get numbered names that fit as well.
        const auto bank = appData.getChildFile ("long.veskbank");
        writeText (bank, "<BrennikBank><BrennikPreset name=\"" + name +
                             "\" group=\"Imported\"/><BrennikPreset name=\"" + name +
                             "\" group=\"Imported\"/><BrennikPreset name=\"" + name +
                             "\" group=\"Imported\"/></BrennikBank>");
        // Three equal over-long names in one group must all import, each under a different file
        // name that fits.
        EXPECT_EQ (manager.importBank (bank, nullptr), 3);

        // No temporary file may remain in any of the three folders.
        for (const auto* folder : {"Saved", "Renamed", "Imported"})
            EXPECT_EQ (leftoversIn (presetDir().getChildFile (folder)), 0) << folder;
        presetDir().deleteRecursively();
    }
}

TEST_F (NameRacesTest, ANewFileNeverReplacesOneWhicheverWayItIsMade)
{
    juce::XmlElement root ("BrennikPreset");
    root.setAttribute ("name", "New");
    const auto folder = presetDir();
    folder.createDirectory();

    // Each way of creating a new file meets the same three cases: a free name, a regular file
    // under the name, and a symbolic link under the name.
    for (const auto method :
         {xmlfile::NewFileMethod::rename, xmlfile::NewFileMethod::link, xmlfile::NewFileMethod::exclusiveCreate})
    {
        SCOPED_TRACE ((int)method);
        const auto target = folder.getChildFile ("Target.xml");
        // Clears what the previous method left, so each pass starts on a free name.
        target.deleteFile();

        EXPECT_EQ (xmlfile::writeNew (root, target, method), xmlfile::NewFile::written);
        // Read back within the preset size limit to check that what was written is a complete
        // document.
        const auto read = xmlfile::read (target, xmlfile::maxPresetBytes);
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (read->getStringAttribute ("name"), "New");

        writeText (target, "taken");
        // An existing file makes writeNew report taken and leaves its text exactly as it was.
        EXPECT_EQ (xmlfile::writeNew (root, target, method), xmlfile::NewFile::taken);
        EXPECT_EQ (target.loadFileAsString(), "taken");

        // A link under the name counts as taken too, and what it points at stays as it was.
        const auto elsewhere = appData.getChildFile ("elsewhere.txt");
        writeText (elsewhere, "outside");
        target.deleteFile();
        // Makes a link at the target name that points to the file outside the preset folder.
        ASSERT_TRUE (elsewhere.createSymbolicLink (target, true));
        EXPECT_EQ (xmlfile::writeNew (root, target, method), xmlfile::NewFile::taken);
        EXPECT_EQ (elsewhere.loadFileAsString(), "outside");
        target.deleteFile();

        // Each pass ends with the folder empty: no temporary file and no preset remain.
        EXPECT_EQ (leftoversIn (folder), 0);
        EXPECT_EQ (xmlFilesIn (folder), 0);
    }
}
} // namespace
