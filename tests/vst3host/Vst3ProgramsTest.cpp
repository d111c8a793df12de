#include "HostedEditor.h"
#include "Vst3TestHost.h"
#include "Vst3Window.h"

#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/HostileInputs.h"
#include "support/ParameterTreeHost.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::String error;
    auto instance = vst3test::loadBrennik (44100.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

using vst3test::HostedState;
using vst3test::savedValue;

// The parameters whose values the host holds differently from the plug-in's saved state, one line each.
juce::StringArray valuesTheHostHasWrong (juce::AudioPluginInstance& instance)
{
    static testsupport::ParameterTreeHost ranges;
    juce::MemoryBlock bytes;
    instance.getStateInformation (bytes);
    const HostedState state (bytes);
    if (state.brennik == nullptr)
        return {"no state"};

    juce::StringArray wrong;
    for (auto* param : state.brennik->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        const auto held = param->getDoubleAttribute ("value");
        auto* own = ranges.apvts.getParameter (id);
        auto* hosted = vst3test::findParameter (instance, id);
        if (own == nullptr || hosted == nullptr)
            wrong.add (id + ": not hosted");
        else if (std::abs (hosted->getValue() - own->convertTo0to1 ((float)held)) > 1.0e-4f)
            wrong.add (id + ": host " + juce::String (own->convertFrom0to1 (hosted->getValue())) + ", plug-in " +
                       juce::String (held));
    }
    return wrong;
}

juce::String currentPresetName (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock bytes;
    instance.getStateInformation (bytes);
    const HostedState state (bytes);
    const auto* current = state.brennik != nullptr ? state.brennik->getChildByName ("CurrentPreset") : nullptr;
    return current != nullptr ? current->getStringAttribute ("name") : juce::String();
}
} // namespace

TEST (Vst3Programs, HostSeesTheFactoryLibraryAsPrograms)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_GE (instance->getNumPrograms(), 126);
    EXPECT_EQ (instance->getProgramName (0), "Init");
    EXPECT_EQ (instance->getProgramName (67), "Acid Riff");
    EXPECT_EQ (instance->getProgramName (124), "Ghost Brennik");
    EXPECT_EQ (instance->getProgramName (125), "Arcade Brass");
}

TEST (Vst3Programs, SelectingAProgramPlaysIt)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    instance->setCurrentProgram (97); // "Acid Bass": a Modern preset
    EXPECT_EQ (instance->getCurrentProgram(), 97);
    EXPECT_EQ (savedValue (*instance, "engineMode"), 1.0);
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8)100), 0);
    instance->setPlayConfigDetails (0, 2, 44100.0, 512);
    instance->prepareToPlay (44100.0, 512);
    const auto audio = vst3test::render (*instance, 512, 20, note);
    instance->releaseResources();
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.05f);

    instance->setCurrentProgram (74); // "Rock Kit"
    EXPECT_EQ (instance->getCurrentProgram(), 74);
    EXPECT_EQ (savedValue (*instance, "engineMode"), 0.0);
    EXPECT_EQ (savedValue (*instance, "dpcmEnabled"), 1.0);
}

TEST (Vst3Programs, StateRoundTripKeepsStepsSamplesRoutingAndPreset)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    first->setCurrentProgram (71); // "Chip Groove": step data on pulse 1

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    const HostedState original (saved);
    ASSERT_NE (original.brennik, nullptr);
    ASSERT_NE (original.brennik->getChildByName ("StepSeq"), nullptr);
    EXPECT_EQ (original.brennik->getChildByName ("CurrentPreset")->getStringAttribute ("name"), "Chip Groove");

    // A routing default and a user sample, as the editor side would have made them.
    juce::XmlElement edited (*original.brennik);
    edited.getChildByName ("MidiRoutingDefault")->setAttribute ("v0", 5);
    auto* sample = new juce::XmlElement ("UserDpcmSample");
    sample->setAttribute ("name", "Clap");
    sample->setAttribute ("data", "VaoP");
    int firstSteps = 0;
    while (!edited.getChildElement (firstSteps)->hasTagName ("StepSeq"))
        ++firstSteps;
    edited.insertChildElement (sample, firstSteps);

    auto second = load();
    ASSERT_NE (second, nullptr);
    const auto editedBytes = original.with (edited);
    second->setStateInformation (editedBytes.getData(), (int)editedBytes.getSize());

    juce::MemoryBlock again;
    second->getStateInformation (again);
    const HostedState restored (again);
    ASSERT_NE (restored.brennik, nullptr);
    EXPECT_TRUE (restored.brennik->isEquivalentTo (&edited, false)) << restored.brennik->toString() << "\n----\n"
                                                                    << edited.toString();
    EXPECT_EQ (second->getCurrentProgram(), 71);
}

TEST (Vst3Programs, ADeeplyNestedStateLeavesTheSoundAsItWas)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->setCurrentProgram (71);
    juce::MemoryBlock before;
    instance->getStateInformation (before);
    const HostedState original (before);
    ASSERT_NE (original.brennik, nullptr);

    const auto nested = original.withOwnBytes (testsupport::stateBlock (testsupport::nestedXml ("Parameters", 27000)));
    instance->setStateInformation (nested.getData(), (int)nested.getSize());

    juce::MemoryBlock after;
    instance->getStateInformation (after);
    const HostedState kept (after);
    ASSERT_NE (kept.brennik, nullptr);
    EXPECT_TRUE (kept.brennik->isEquivalentTo (original.brennik.get(), false));
    EXPECT_EQ (instance->getCurrentProgram(), 71);
}

// The host sets a value, then picks a program through its Program parameter while blocks render, and
// keeps rendering: it comes to hold every value that the program set. A pick on the host's message
// thread, which also renders now and then, is selected and told right there; one that reaches the
// plug-in on its audio thread is applied at the start of the next block, allocating nothing there, and
// reported with the blocks.
TEST (Vst3Programs, AProgramPickedWhileBlocksRenderLeavesTheHostHoldingEveryValue)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr float hostVolume = 0.25f;
    constexpr int patience = 120000;
    const juce::String program{"Acid Pluck Bass"};

    struct Case
    {
        const char* name;
        bool ownAudioThread;
    };
    // The thread that renders the blocks sets the Program parameter, which reaches the plug-in both in the
    // next block and through the edit controller: right there when that thread is the host's message thread,
    // else from the host's message thread a moment later.
    for (const auto& c : {Case{"the host's message thread renders and picks", false},
                          Case{"an audio thread of the host's renders and picks", true}})
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        auto instance = vst3test::loadBrennik (rate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        int index = 0;
        while (index < instance->getNumPrograms() && instance->getProgramName (index) != program)
            ++index;
        ASSERT_LT (index, instance->getNumPrograms());
        auto* volume = vst3test::findParameter (*instance, "masterVolume");
        ASSERT_NE (volume, nullptr);
        instance->setPlayConfigDetails (0, 2, rate, blockSize);
        instance->prepareToPlay (rate, blockSize);

        std::atomic<long> pickAllocations{-1};
        // The audio thread renders one block for each turn of the host's message loop, as a host's audio
        // callback keeps pace with its own clock rather than with a sleep.
        std::mutex turnLock;
        std::condition_variable turn;
        long turns = 0;
        bool stop = false;
        // One per rendering thread.
        struct Blocks
        {
            void render (juce::AudioPluginInstance& plugin)
            {
                buffer.clear();
                midi.clear();
                plugin.processBlock (buffer, midi);
            }
            juce::AudioBuffer<float> buffer{2, blockSize};
            juce::MidiBuffer midi;
        };
        const auto hostPlaysAndPicks = [&] (Blocks& blocks)
        {
            volume->setValueNotifyingHost (hostVolume);
            for (int b = 0; b < 8; ++b)
                blocks.render (*instance);
            pickAllocations = testsupport::AllocationCounter::during (
                [&]
                {
                    instance->setCurrentProgram (index);
                    blocks.render (*instance);
                });
        };

        Blocks onMessageThread;
        std::thread audio;
        if (c.ownAudioThread)
            audio = std::thread (
                [&]
                {
                    Blocks blocks;
                    hostPlaysAndPicks (blocks);
                    for (long rendered = 0;; ++rendered)
                    {
                        {
                            std::unique_lock<std::mutex> lock (turnLock);
                            turn.wait (lock, [&] { return stop || turns > rendered; });
                            if (stop)
                                return;
                        }
                        blocks.render (*instance);
                    }
                });
        else
            hostPlaysAndPicks (onMessageThread);
        const auto idle = [&]
        {
            if (!c.ownAudioThread)
                onMessageThread.render (*instance);
            {
                const std::lock_guard<std::mutex> lock (turnLock);
                ++turns;
            }
            turn.notify_one();
            runHostMessages();
        };

        juce::StringArray wrong;
        const bool settled = hosted::waitFor (
            [&]
            {
                if (pickAllocations < 0)
                    return false;
                wrong = valuesTheHostHasWrong (*instance);
                return wrong.isEmpty();
            },
            idle, patience);
        // Only the plug-in's own telling moves the host's master volume away from its own value.
        const bool heard = std::abs (volume->getValue() - hostVolume) > 1.0e-4f;
        {
            const std::lock_guard<std::mutex> lock (turnLock);
            stop = true;
        }
        turn.notify_one();
        if (audio.joinable())
            audio.join();

        EXPECT_TRUE (heard) << "the host still holds master volume " << volume->getValue();
        EXPECT_TRUE (settled);
        EXPECT_TRUE (wrong.isEmpty()) << wrong.size() << " values differ:\n" << wrong.joinIntoString ("\n");
        EXPECT_EQ (currentPresetName (*instance), program);
        // On the audio thread the one allocation allowed is the framework's: its message queue on Linux takes
        // storage for the message that wakes the message thread when the queue was empty, as for a controller change.
        if (c.ownAudioThread)
        {
            EXPECT_LE (pickAllocations.load(), 1);
        }
        instance->releaseResources();
    }
}
