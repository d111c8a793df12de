#include <gtest/gtest.h>

#include "processor/BrennikProcessor.h"

#include <atomic>
#include <functional>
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

// Whether a saved state holds one whole routing default: every writer below gives all eight
// channels the same MIDI channel.
bool holdsOneRoutingDefault (const juce::XmlElement& state)
{
    const auto* routing = state.getChildByName ("MidiRoutingDefault");
    if (routing == nullptr)
        return false;
    for (int ch = 1; ch < 8; ++ch)
        if (routing->getIntAttribute ("v" + juce::String (ch)) != routing->getIntAttribute ("v0"))
            return false;
    return true;
}

// A host saving from a worker of its own until stop is set; each saved state goes to inspect.
std::thread hostSaving (BrennikProcessor& processor, const std::atomic<bool>& stop, std::atomic<int>& saves,
                        std::function<void (const juce::XmlElement*)> inspect)
{
    return std::thread (
        [&processor, &stop, &saves, inspect = std::move (inspect)]
        {
            while (!stop.load())
            {
                juce::MemoryBlock block;
                processor.getStateInformation (block);
                const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
                inspect (state.get());
                saves.fetch_add (1);
                std::this_thread::yield();
            }
        });
}

const char* const splitIds[] = {"splitChP1",   "splitChP2",     "splitChTri",    "splitChNoise",
                                "splitChDpcm", "splitChVrc6P1", "splitChVrc6P2", "splitChVrc6Saw"};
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
        auto host = hostSaving (processor, stop, saves,
                                [&] (const juce::XmlElement* state)
                                {
                                    if (state == nullptr || !holdsOnePublish (*state))
                                        torn.fetch_add (1);
                                    else if (state->getChildByName ("CurrentPreset") == nullptr)
                                        unnamed.fetch_add (1);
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

// A host saving from a worker of its own while the user sets the routing default in the routing
// panel and picks a preset without a split map (which reads the default) on the message thread.
TEST (StateSaveHandover, SavingWhileTheRoutingDefaultChangesHasNoRaceAndKeepsItWhole)
{
    BrennikProcessor processor;
    for (const auto* id : splitIds)
        processor.apvts.getParameter (id)->setValueNotifyingHost (0.0f);
    processor.setRoutingDefaultFromCurrent();

    std::atomic<bool> stop{false};
    std::atomic<int> saves{0}, torn{0};
    auto host = hostSaving (processor, stop, saves,
                            [&torn] (const juce::XmlElement* state)
                            {
                                if (state == nullptr || !holdsOneRoutingDefault (*state))
                                    torn.fetch_add (1);
                            });

    for (int i = 0; i < 2000 || saves.load() < 200; ++i)
    {
        for (const auto* id : splitIds)
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float)(i % 16)));
        }
        processor.setRoutingDefaultFromCurrent();
        if (i % 50 == 0)
            processor.setCurrentProgram (0);
    }
    stop = true;
    host.join();

    EXPECT_EQ (torn.load(), 0) << "of " << saves.load() << " saves";
}
