#include "chipimport/NsfPlayer.h"
#include "chipimport/VgmImporter.h"
#include "chipimport/VgmParser.h"
#include "engine/DpcmSampleManager.h"
#include "presets/PresetManager.h"
#include "support/HostileInputs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Each reader a user's choice of file reaches, handed a FIFO that no one ever writes to: it must
// give up at once instead of waiting in open() for a writer. The readers run in a child process
// with a time limit, so a regression fails here instead of hanging the run.
class FifoReadersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("brennik-fifo");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File fifo (const juce::String& relative) const
    {
        const auto file = folder.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0) << relative;
        return file;
    }

    juce::File folder;
};

TEST_F (FifoReadersTest, EveryReaderRefusesAFifoWithoutWaiting)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> refuses;
    };
    const auto appData = folder.getChildFile ("app");
    const Case cases[] = {
        {"song.vgm", [] (const juce::File& f) { return !vesk::VgmImporter::scanFile (f).ok; }},
        {"song.nsf", [] (const juce::File& f) { return !vesk::VgmImporter::scanFile (f).ok; }},
        {"module.nsf", [] (const juce::File& f) { return !vesk::NsfPlayer().load (f); }},
        {"log.vgz", [] (const juce::File& f) { return !vesk::VgmParser().parse (f); }},
        {"kick.dmc", [] (const juce::File& f) { return vesk::DpcmSampleManager().loadFromFile (f) < 0; }},
        {"loop.wav", [] (const juce::File& f) { return vesk::DpcmSampleManager().loadFromFile (f) < 0; }},
        {"one.veskpreset",
         [appData] (const juce::File& f)
         {
             vesk::PresetManager manager (appData);
             return !manager.loadPresetFromFile (f).has_value() && manager.importPreset (f) < 0;
         }},
        {"many.veskbank",
         [appData] (const juce::File& f) { return vesk::PresetManager (appData).importBank (f, nullptr) == 0; }},
    };
    for (const auto& c : cases)
    {
        const auto file = fifo (c.name);
        // A reader that waits on the FIFO never returns; the bound only keeps a loaded machine's
        // slow start from counting as one.
        EXPECT_TRUE (testsupport::finishesInChild ([&] { return c.refuses (file); }, std::chrono::seconds (300)))
            << c.name;
    }
}

TEST_F (FifoReadersTest, FifosInTheLibraryAreSkipped)
{
    const auto appData = folder.getChildFile ("app");
    const auto presets = appData.getChildFile ("Presets");
    ASSERT_TRUE (presets.createDirectory().wasOk());
    ASSERT_TRUE (presets.getChildFile ("Real.xml").replaceWithText ("<BrennikPreset name=\"Real\"/>"));
    fifo ("app/Presets/Trap.xml");
    fifo ("app/Presets/Group/Trap.xml");
    fifo ("app/Presets-favorites.xml");

    EXPECT_TRUE (testsupport::finishesInChild (
        [&]
        {
            vesk::PresetManager manager (appData);
            return manager.getNumPresets() == (int)manager.factoryCount + 1 &&
                   manager.getPresetName ((int)manager.factoryCount) == "Real";
        },
        std::chrono::seconds (300)));
}
} // namespace
