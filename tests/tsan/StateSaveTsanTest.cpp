#include <gtest/gtest.h>

#include "processor/BrennikProcessor.h"

#include <atomic>
#include <thread>

namespace
{
// Whether a saved state holds the step data of one publish: either none at all, or the same
// sequence on all eight channels, as every publish below writes it.
bool holdsOnePublish (const juce::XmlElement& state)
{
    juce::StringArray sequences;
    for (auto* steps : state.getChildWithTagNameIterator ("StepSeq"))
        sequences.add (steps->getStringAttribute ("numVol") + "/" + steps->getStringAttribute ("vol"));
    if (sequences.isEmpty())
        return true;
    for (const auto& s : sequences)
        if (s != sequences[0])
            return false;
    return sequences.size() == 8;
}
} // namespace

// Hosts must save the state on their main thread, but some autosave from a worker of their own
// while the user picks user presets, the step data is published and the user library reloads on
// the message thread.
TEST (StateSaveHandover, SavingOnAHostThreadWhileProgramsStepsAndTheLibraryChangeHasNoRace)
{
    const auto appData = juce::File::createTempFile ("brennik-tsan-save");
    ASSERT_TRUE (appData.createDirectory());
    {
        BrennikProcessor processor (appData);
        auto& presets = processor.presetManager;
        constexpr int userPresets = 8;
        for (int i = 0; i < userPresets; ++i)
        {
            const auto name = "Mine " + juce::String (i);
            ASSERT_TRUE (presets.savePresetToFile (presets.makePreset (name, {{"p1Duty", (float)(i % 4)}}),
                                                   presets.getUserPresetDirectory().getChildFile (name + ".xml")));
        }
        presets.refreshUserPresets();
        const int firstUser = (int)presets.factoryCount;
        ASSERT_EQ (presets.getNumPresets(), firstUser + userPresets);
        processor.setCurrentProgram (firstUser);

        std::atomic<bool> stop{false};
        std::atomic<int> saves{0}, torn{0}, unnamed{0};
        std::thread host (
            [&]
            {
                while (!stop.load())
                {
                    juce::MemoryBlock block;
                    processor.getStateInformation (block);
                    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
                    if (state == nullptr || !holdsOnePublish (*state))
                        torn.fetch_add (1);
                    else if (state->getChildByName ("CurrentPreset") == nullptr)
                        unnamed.fetch_add (1);
                    saves.fetch_add (1);
                    std::this_thread::yield();
                }
            });

        std::array<vesk::StepSequenceData, 8> steps{};
        for (int i = 0; i < 200 || saves.load() < 200; ++i)
        {
            processor.setCurrentProgram (firstUser + i % userPresets);
            for (auto& s : steps)
            {
                s.numVol = 1 + i % 64;
                s.vol.fill (i % 16);
            }
            processor.publishStepData (steps);
            presets.refreshUserPresets();
            std::this_thread::yield();
        }
        stop = true;
        host.join();

        // Every save holds one whole publish and names the current preset, which never left the library.
        EXPECT_EQ (torn.load(), 0);
        EXPECT_EQ (unnamed.load(), 0);
    }
    appData.deleteRecursively();
}
