/*
 * Checks that several preset managers can share the user library while it changes. Three reader
 * threads each build three managers in turn, and each one loads the library and then reloads it.
 * At the same time a writer thread saves twenty more presets into the same folder and reloads
 * after each save. Once all threads have joined, a fresh manager must see the factory presets plus
 * all 40 user presets.
 */
#include <gtest/gtest.h>

#include "presets/PresetManager.h"

#include <atomic>
#include <thread>
#include <vector>

// Hosts create instances on threads of their own; every instance's preset manager takes the shared library, and
// reloads replace it, while another manager keeps writing presets into the folder.
TEST (UserLibraryCacheTsan, ManagersOnManyThreadsShareTheLibraryWhileItChanges)
{
    const auto appData = juce::File::createTempFile ("brennik-tsan-library");
    appData.createDirectory();
    vesk::PresetManager writer (appData);
    // Each preset's file name matches its preset name, so indices 0 to 39 give 40 distinct files
    // and none overwrites another.
    const auto writePreset = [&] (int i)
    {
        auto preset = writer.makePreset ("Shared " + juce::String (i), {{"p1Duty", (float)(i % 4)}});
        EXPECT_TRUE (writer.savePresetToFile (
            preset, writer.getUserPresetDirectory().getChildFile ("Shared " + juce::String (i) + ".xml")));
    };
    for (int i = 0; i < 20; ++i)
        writePreset (i);
    writer.refreshUserPresets();

    std::atomic<bool> writing{true};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back (
            [&]
            {
                for (int round = 0; round < 3; ++round)
                {
                    vesk::PresetManager reader (appData);
                    // This is only a lower bound, because the writer only ever adds. A reader
                    // built at any moment may see anywhere from 20 to 40 user presets, depending
                    // on how far the writer has got.
                    EXPECT_GE (reader.getNumPresets(), (int)reader.factoryCount + 20);
                    reader.refreshUserPresets();
                }
            });
    std::thread writerThread (
        [&]
        {
            for (int i = 20; i < 40; ++i)
            {
                writePreset (i);
                writer.refreshUserPresets();
            }
            // This flag is read only after both joins, and it confirms that the writer's loop ran
            // to its end.
            writing = false;
        });
    for (auto& r : readers)
        r.join();
    writerThread.join();
    EXPECT_FALSE (writing.load());

    vesk::PresetManager after (appData);
    EXPECT_EQ (after.getNumPresets(), (int)after.factoryCount + 40);
    appData.deleteRecursively();
}
