// Duplicating, saving, renaming, moving and deleting one preset read only the files they changed, and leave the list
// as a reading of the whole library would make it.
#include "PresetTestSupport.h"

#include "presets/PresetPaths.h"
#include "processor/CurrentProgram.h"
#include "support/CountedReads.h"

#include <functional>
#include <unistd.h>

using namespace vesk;
using vesk::test::userNames;

namespace
{
class SingleFileEditsTest : public test::LibraryFixture
{
protected:
    // Checks the manager's list against one read from every file of the library by another manager: the presets
    // in order with their names, groups, files and values, the favourite marks, where the current program is, and
    // the copy published for the audio thread; and the list a new instance takes from the shared cache.
    void expectAsAFullReading (const juce::File& currentFile, const PresetManager& newInstance)
    {
        auto full = makeManager();
        full->refreshUserPresets();
        EXPECT_EQ (userNames (newInstance), userNames (*full));
        ASSERT_EQ (manager->getNumPresets(), full->getNumPresets());
        for (int i = (int)manager->factoryCount; i < manager->getNumPresets(); ++i)
        {
            const auto& mine = manager->presets[(size_t)i];
            const auto& read = full->presets[(size_t)i];
            EXPECT_EQ (mine.name, read.name) << i;
            EXPECT_EQ (mine.group, read.group) << i;
            EXPECT_EQ (mine.file, read.file) << i;
            EXPECT_EQ (mine.params, read.params) << read.name;
            EXPECT_EQ (manager->isFavorite (i), full->isFavorite (i)) << read.name;
        }

        EXPECT_EQ (current.find (manager->presets, manager->factoryCount), full->indexOfPresetFile (currentFile));

        auto& published = manager->publishedPrograms();
        const auto* list = published.beginRead();
        ASSERT_NE (list, nullptr);
        EXPECT_EQ (list->size(), manager->presets.size());
        for (size_t i = manager->factoryCount; i < list->size() && i < manager->presets.size(); ++i)
            EXPECT_EQ ((*list)[i].file, manager->presets[i].file) << i;
        published.endRead();
    }

    int userIndex (const juce::String& name, const juce::String& group)
    {
        const int i = manager->indexOfPreset (name, group);
        EXPECT_GE (i, (int)manager->factoryCount) << name;
        return i;
    }

    std::unique_ptr<PresetManager> manager;
    CurrentProgram current;
};
} // namespace

TEST_F (SingleFileEditsTest, EachEditReadsOnlyTheFilesItChanged)
{
    const auto value = [] (int v) { return "<Param id=\"p1Volume\" value=\"" + juce::String (v) + "\"/>"; };
    writePreset ("Top.xml", "Top", value (1));
    writePreset ("A/Lead.xml", "Lead", value (2));
    writePreset ("A/Pad.xml", "Pad", value (3));
    writePreset ("B/Bass.xml", "Bass", value (4));
    writePreset ("b/Zed.xml", "Zed", value (5));
    writePreset ("Broken.xml", "Broken", "<unclosed>");
    // A second way into a folder, which a reading of the whole library lists under the folder's own name.
    ASSERT_EQ (::symlink ("A", presetDir().getChildFile ("Link").getFullPathName().toRawUTF8()), 0);
    manager = makeManager();
    manager->setFavorite (userIndex ("Pad", "A"), true);
    manager->setFavorite (userIndex ("Zed", "b"), true);
    // The current program sorts last, so every preset added before it moves it.
    const auto currentFile = presetDir().getChildFile ("b/Zed.xml");
    current.select (manager->presets, manager->factoryCount, manager->indexOfPresetFile (currentFile));

    test::ParameterHost host;
    host.setPlain ("p1Volume", 9.0f);
    const struct
    {
        const char* what;
        std::function<void()> edit;
        const char* read; // the files read, relative to the library
    } edits[] = {
        {"a duplicate of a factory preset", [&] { manager->duplicatePreset (0); }, "Init copy.xml"},
        {"a duplicate of a user preset", [&] { manager->duplicatePreset (userIndex ("Lead", "A")); },
         "A/Lead copy.xml"},
        {"a save under a new name", [&] { manager->saveUserPreset ("New", host.apvts, nullptr, "Keys", false); },
         "Keys/New.xml"},
        {"a save over a preset", [&] { manager->saveUserPreset ("Lead", host.apvts, nullptr, "A", false); },
         "A/Lead.xml"},
        // A rename reads the file it rewrites under the new name.
        {"a rename", [&] { manager->renameUserPreset (userIndex ("Bass", "B"), "Sub Bass"); },
         "B/Bass.xml, B/Sub Bass.xml"},
        {"a move into new folders", [&] { manager->moveUserPreset (userIndex ("Top", {}), "C/D"); }, "C/D/Top.xml"},
        {"a delete", [&] { manager->deleteUserPreset (userIndex ("Pad", "A")); }, ""},
        // Only a reading of the whole library tells where it lists a file written through a link.
        {"a save through a link", [&] { manager->saveUserPreset ("Linked", host.apvts, nullptr, "Link", false); },
         "A/Lead copy.xml, A/Lead.xml, A/Linked.xml, B/Sub Bass.xml, Broken.xml, C/D/Top.xml, Init copy.xml, "
         "Keys/New.xml, b/Zed.xml"},
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.what);
        testsupport::CountedReads reads (presetDir());
        edit.edit();
        EXPECT_EQ (reads.take(), juce::String (edit.read));
        // The edit leaves the shared cache as the folder holds it.
        const auto newInstance = makeManager();
        EXPECT_EQ (reads.take(), juce::String());
        expectAsAFullReading (currentFile, *newInstance);
    }
}
