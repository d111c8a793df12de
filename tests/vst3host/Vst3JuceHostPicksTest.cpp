#include "RecordingHostChecks.h"
#include "Vst3Window.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

// Brennik.vst3 in JUCE 7.0.5's own VST3 hosting, as pluginval and JUCE-based hosts load it: the host's calls on its
// message thread, the blocks on an audio thread of its own. The host keeps its own copy of every value, which it
// takes from the edit controller's edits and from re-reads, never from what a block reports.
namespace
{
using vst3test::checks::ranges;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Blocks of the hosted plug-in on an audio thread of the test's, one for each turn of the host's message thread, as a
// host's audio callback keeps a pace of its own; with the MIDI the message thread hands it for the next block.
class BlocksOnAnAudioThread
{
public:
    explicit BlocksOnAnAudioThread (juce::AudioPluginInstance& p)
        : plugin (p)
    {
        plugin.setPlayConfigDetails (0, 2, rate, blockSize);
        plugin.prepareToPlay (rate, blockSize);
        audio = std::thread ([this] { render(); });
    }

    ~BlocksOnAnAudioThread()
    {
        stop();
        plugin.releaseResources();
    }

    // Message thread: the next block carries this message.
    void send (const juce::MidiMessage& message)
    {
        const std::lock_guard<std::mutex> guard (lock);
        toSend.addEvent (message, 0);
    }

    // Message thread: one block more.
    void turn()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            ++turns;
        }
        wake.notify_one();
    }

    // Message thread: one block more, and one turn of the host's messages beside it.
    void idle()
    {
        turn();
        runHostMessages();
    }

    long rendered() const { return blocks.load(); }
    // Message thread: whether every block asked for has rendered.
    bool caughtUp()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return blocks.load() >= turns;
    }
    // The blocks rendered that carried MIDI.
    long renderedWithMidi() const { return blocksWithMidi.load(); }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }
        wake.notify_one();
        if (audio.joinable())
            audio.join();
    }

private:
    void render()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (long done = 0;; ++done)
        {
            {
                std::unique_lock<std::mutex> guard (lock);
                wake.wait (guard, [&] { return stopping || turns > done; });
                if (stopping)
                    return;
                midi.swapWith (toSend);
                toSend.clear();
            }
            const bool carriesMidi = !midi.isEmpty();
            buffer.clear();
            plugin.processBlock (buffer, midi);
            midi.clear();
            blocksWithMidi += carriesMidi ? 1 : 0;
            ++blocks;
        }
    }

    juce::AudioPluginInstance& plugin;
    std::mutex lock;
    std::condition_variable wake;
    long turns = 0;
    bool stopping = false;
    juce::MidiBuffer toSend;
    std::atomic<long> blocks{0}, blocksWithMidi{0};
    std::thread audio;
};

// Brennik's own part of the state the host saves.
std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock bytes;
    instance.getStateInformation (bytes);
    vst3test::HostedState state (bytes);
    return std::move (state.brennik);
}

// The values the host's own parameters hold differently from the state the plug-in saves, one line each.
juce::StringArray valuesTheHostHoldsWrong (juce::AudioPluginInstance& instance)
{
    const auto state = pluginState (instance);
    if (state == nullptr)
        return {"no state"};
    juce::StringArray wrong;
    for (const auto& [id, value] : vst3test::checks::valuesIn (*state))
    {
        auto* hosted = vst3test::findParameter (instance, id);
        if (hosted == nullptr)
            wrong.add (id + ": not hosted");
        else if (std::abs (hosted->getValue() - value) > vst3test::checks::sameValue)
            wrong.add (id + ": host " + juce::String (hosted->getValue(), 6) + ", plug-in " + juce::String (value, 6));
    }
    return wrong;
}

// Whether the plug-in plays the program with these values, and the host's own parameters hold what it saves.
bool holdsEverywhere (juce::AudioPluginInstance& instance, const juce::String& program,
                      const std::map<juce::String, double>& expected)
{
    const auto state = pluginState (instance);
    return state != nullptr && vst3test::checks::presetNameIn (*state) == program &&
           vst3test::checks::valuesNotAsExpected (*state, expected).isEmpty() &&
           valuesTheHostHoldsWrong (instance).isEmpty();
}

void expectHeldEverywhere (juce::AudioPluginInstance& instance, const juce::String& program,
                           const std::map<juce::String, double>& expected)
{
    const auto state = pluginState (instance);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (vst3test::checks::presetNameIn (*state), program);
    auto wrong = vst3test::checks::valuesNotAsExpected (*state, expected);
    EXPECT_TRUE (wrong.isEmpty()) << "the plug-in: " << wrong.size() << " values differ:\n"
                                  << vst3test::checks::firstLines (wrong);
    wrong = valuesTheHostHoldsWrong (instance);
    EXPECT_TRUE (wrong.isEmpty()) << "the host's parameters: " << wrong.size() << " values differ:\n"
                                  << vst3test::checks::firstLines (wrong);
}

int programIndex (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        if (instance.getProgramName (i) == name)
            return i;
    return -1;
}
} // namespace

// The host picks a program from its list and sets two values right away, as a JUCE-based host does from its preset
// menu and its own controls, while the audio thread renders: on its message thread, where JUCE's hosting hands each
// call to the edit controller at once; or on a thread of its own that is not JUCE's message thread (Carla 2.5.9, whose
// JUCE 7.0.1 hosting does the same), where the three reach the processor in one block's input queue in the order of
// their indices (the two values, then the program) and the controller at a turn of the message thread, in the same
// order: after that block, or before it. Either way the program sounds with the host's two values, which the saved
// state and the host's parameters keep block after block.
TEST (Vst3Programs, TwoValuesSetRightAfterAProgramPickedFromTheHostsListAreKeptWhileBlocksRun)
{
    constexpr float hostsVolume = 0.3f, hostsReverb = 0.6f;
    const juce::String program = "Full Band";
    auto expected = vst3test::checks::valuesOfProgram (program);
    ASSERT_FALSE (expected.empty());
    ASSERT_GT (std::abs (expected.at ("masterVolume") - hostsVolume), 0.01);
    ASSERT_GT (std::abs (expected.at ("rvMix") - hostsReverb), 0.01);
    expected["masterVolume"] = hostsVolume;
    expected["rvMix"] = hostsReverb;

    enum class Order
    {
        onMessageThread,
        blockFirst,
        controllerFirst
    };
    for (const auto order : {Order::onMessageThread, Order::blockFirst, Order::controllerFirst})
    {
        SCOPED_TRACE (order == Order::onMessageThread ? "the host's calls on its message thread"
                      : order == Order::blockFirst
                          ? "the host's calls on another thread, the block before the controller"
                          : "the host's calls on another thread, the controller before the block");
        juce::String error;
        auto instance = vst3test::loadBrennik (rate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        auto* volume = vst3test::findParameter (*instance, "masterVolume");
        auto* reverb = vst3test::findParameter (*instance, "rvMix");
        ASSERT_NE (volume, nullptr);
        ASSERT_NE (reverb, nullptr);
        const int index = programIndex (*instance, program);
        ASSERT_GE (index, 0);

        BlocksOnAnAudioThread audio (*instance);
        const auto idle = [&] { audio.idle(); };
        for (int i = 0; i < 8; ++i)
            idle();

        const auto pickAndSet = [&]
        {
            instance->setCurrentProgram (index);
            volume->setValueNotifyingHost (hostsVolume);
            reverb->setValueNotifyingHost (hostsReverb);
        };
        if (order == Order::onMessageThread)
            pickAndSet();
        else
        {
            // Between two blocks; the next one carries the three, and the message thread runs after it or before.
            ASSERT_TRUE (hosted::waitFor ([&] { return audio.caughtUp(); }, [] {}, hosted::patienceMs));
            std::thread (pickAndSet).join();
            // A save hands the controller what the host holds for it first.
            if (order == Order::controllerFirst)
                pluginState (*instance);
            audio.turn();
            ASSERT_TRUE (hosted::waitFor ([&] { return audio.caughtUp(); }, [] {}, hosted::patienceMs));
        }

        const auto settled = [&] { return holdsEverywhere (*instance, program, expected); };
        const auto from = audio.rendered();
        hosted::waitFor ([&] { return audio.rendered() >= from + 8 && settled(); }, idle, hosted::patienceMs);
        // Blocks go on: what holds must stay.
        for (int i = 0; i < 50; ++i)
            idle();
        audio.stop();
        runHostMessages();

        expectHeldEverywhere (*instance, program, expected);
        EXPECT_EQ (instance->getCurrentProgram(), index);
    }
}

// The plug-in rendered blocks and stays prepared, but the host runs none now (as pluginval does between two of its
// tests): it picks programs from its list on a thread of its own, which JUCE's hosting hands the edit controller at its
// message thread's next turn, alone or after setting two values; or one last block takes the last program from its
// input queue before that turn, and then none comes (as pluginval's "Automation" test ends). With no block to come,
// the host's own parameters come to hold what the plug-in saves: the last program, with the two values the host set
// since the last block, as the host would send them with its next block.
TEST (Vst3Programs, ProgramsPickedWhileNoBlocksRunReachTheHostsOwnCopy)
{
    using namespace vst3test::checks;
    const juce::String last = "Full Band";
    const auto programsOwn = valuesOfProgram (last);
    ASSERT_TRUE (unlikeTheHostsTwo (programsOwn));
    struct Case
    {
        const char* name;
        bool valuesFirst, lastBlockApplies;
    };
    for (const auto& [name, valuesFirst, lastBlockApplies] :
         {Case{"the picks alone", false, false}, Case{"two values set before the picks", true, false},
          Case{"the picks alone, the last one applied by a last block", false, true}})
    {
        SCOPED_TRACE (name);
        juce::String error;
        auto instance = vst3test::loadBrennik (rate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->setPlayConfigDetails (0, 2, rate, blockSize);
        instance->prepareToPlay (rate, blockSize);
        std::thread ([&] { vst3test::render (*instance, blockSize, 4); }).join();
        runHostMessages();

        if (valuesFirst)
        {
            vst3test::findParameter (*instance, "masterVolume")->setValueNotifyingHost ((float)hostsVolume);
            vst3test::findParameter (*instance, "rvMix")->setValueNotifyingHost ((float)hostsReverb);
        }
        std::thread (
            [&]
            {
                for (const auto* program : {"Echo Lead", "Glass Pad", "Full Band"})
                    instance->setCurrentProgram (programIndex (*instance, program));
            })
            .join();
        if (lastBlockApplies)
            std::thread ([&] { vst3test::render (*instance, blockSize, 1); }).join();
        const auto expected = valuesFirst ? withTheHostsTwo (programsOwn) : programsOwn;
        const auto settled = [&]
        {
            const auto state = pluginState (*instance);
            return state != nullptr && presetNameIn (*state) == last &&
                   valuesNotAsExpected (*state, expected).isEmpty() && valuesTheHostHoldsWrong (*instance).isEmpty();
        };
        hosted::waitFor (settled, runHostMessages, hosted::patienceMs);

        const auto state = pluginState (*instance);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (presetNameIn (*state), last);
        auto wrong = valuesNotAsExpected (*state, expected);
        EXPECT_TRUE (wrong.isEmpty()) << "the plug-in: " << wrong.size() << " values differ:\n" << firstLines (wrong);
        wrong = valuesTheHostHoldsWrong (*instance);
        EXPECT_TRUE (wrong.isEmpty()) << "the host's parameters: " << wrong.size() << " values differ:\n"
                                      << firstLines (wrong);
        instance->releaseResources();
    }
}

// A block changes a value itself (Expression, CC 11 on channel 1, sets the master volume): the host's own copy comes to
// hold it as the host's message thread runs, with no save in between (a save hands the controller everything first),
// while blocks run, and for the last block's change after they stopped. Then the saved state holds what the host holds.
TEST (Vst3Programs, AValueABlockChangedItselfReachesTheHostsOwnCopy)
{
    juce::String error;
    auto instance = vst3test::loadBrennik (rate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;
    auto* volume = vst3test::findParameter (*instance, "masterVolume");
    ASSERT_NE (volume, nullptr);
    auto* own = ranges().apvts.getParameter ("masterVolume");
    // The value the knob keeps, on its own steps.
    const auto onItsSteps = [own] (int controllerValue)
    { return own->convertTo0to1 (own->convertFrom0to1 ((float)controllerValue / 127.0f)); };

    BlocksOnAnAudioThread audio (*instance);
    const auto idle = [&] { audio.idle(); };
    for (int i = 0; i < 8; ++i)
        idle();

    const auto whileRunning = onItsSteps (32);
    ASSERT_GT (std::abs (volume->getValue() - whileRunning), 0.01f);
    audio.send (juce::MidiMessage::controllerEvent (1, 11, 32));
    ASSERT_TRUE (hosted::waitFor ([&] { return std::abs (volume->getValue() - whileRunning) < 1.0e-4f; }, idle,
                                  hosted::patienceMs))
        << "while blocks run, the host still holds " << volume->getValue() << " for " << whileRunning;

    const auto last = onItsSteps (96);
    const auto sent = audio.renderedWithMidi();
    audio.send (juce::MidiMessage::controllerEvent (1, 11, 96));
    audio.turn();
    ASSERT_TRUE (hosted::waitFor ([&] { return audio.renderedWithMidi() > sent; }, [] {}, hosted::patienceMs));
    audio.stop();
    EXPECT_TRUE (hosted::waitFor ([&] { return std::abs (volume->getValue() - last) < 1.0e-4f; }, runHostMessages,
                                  hosted::patienceMs))
        << "after the blocks stopped, the host still holds " << volume->getValue() << " for " << last;

    const auto state = pluginState (*instance);
    ASSERT_NE (state, nullptr);
    EXPECT_NEAR (vst3test::checks::valuesIn (*state).at ("masterVolume"), last, 1.0e-4);
    const auto wrong = valuesTheHostHoldsWrong (*instance);
    EXPECT_TRUE (wrong.isEmpty()) << "the host's parameters: " << wrong.size() << " values differ:\n"
                                  << vst3test::checks::firstLines (wrong);
}

// The host sets two values on a thread of its own, which JUCE's hosting sends the processor with the next block but
// hands the edit controller only at a turn of its message thread; before that turn, the host picks a program on its
// message thread, which the controller takes at once. One of the values is one the program changes, the other one it
// leaves. The controller takes the two values after the program, so they are what plays: the host's copy must come to
// hold them too, whether the next block comes before that turn or after it.
TEST (Vst3Programs, ValuesSetOffTheMessageThreadRightBeforeAPickThereAreWhatTheHostAndThePluginHold)
{
    const juce::String program = "Full Band";
    const auto programsOwn = vst3test::checks::valuesOfProgram (program);
    ASSERT_FALSE (programsOwn.empty());
    // A value on its own steps, as the plug-in keeps it.
    const auto onItsSteps = [] (const juce::String& id, float value)
    {
        auto* own = ranges().apvts.getParameter (id);
        return own->convertTo0to1 (own->convertFrom0to1 (value));
    };

    for (const bool blockFirst : {true, false})
    {
        SCOPED_TRACE (blockFirst ? "the next block before the message thread's turn"
                                 : "the message thread's turn before the next block");
        juce::String error;
        auto instance = vst3test::loadBrennik (rate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        const int index = programIndex (*instance, program);
        ASSERT_GE (index, 0);
        const auto before = pluginState (*instance);
        ASSERT_NE (before, nullptr);
        const auto playing = vst3test::checks::valuesIn (*before);

        // One value the program changes, and one it leaves as it is, with room for another value of the host's.
        const juce::String changed = "masterVolume";
        ASSERT_GT (std::abs (playing.at (changed) - programsOwn.at (changed)), 0.01);
        juce::String left;
        for (const auto& [id, value] : playing)
            if (auto* own = dynamic_cast<juce::AudioParameterFloat*> (ranges().apvts.getParameter (id));
                own != nullptr && programsOwn.count (id) != 0 && std::abs (programsOwn.at (id) - value) < 1.0e-6 &&
                value < 0.8 && std::abs (onItsSteps (id, (float)value + 0.1f) - value) > 0.01)
            {
                left = id;
                break;
            }
        ASSERT_TRUE (left.isNotEmpty()) << "no value the program leaves";
        const float hostsChanged = onItsSteps (changed, (float)(playing.at (changed) + programsOwn.at (changed)) / 2);
        const float hostsLeft = onItsSteps (left, (float)playing.at (left) + 0.1f);
        auto expected = programsOwn;
        expected[changed] = hostsChanged;
        expected[left] = hostsLeft;

        BlocksOnAnAudioThread audio (*instance);
        const auto idle = [&] { audio.idle(); };
        for (int i = 0; i < 8; ++i)
            idle();
        ASSERT_TRUE (hosted::waitFor ([&] { return audio.caughtUp(); }, [] {}, hosted::patienceMs));

        std::thread (
            [&]
            {
                vst3test::findParameter (*instance, changed)->setValueNotifyingHost (hostsChanged);
                vst3test::findParameter (*instance, left)->setValueNotifyingHost (hostsLeft);
            })
            .join();
        instance->setCurrentProgram (index);
        if (blockFirst)
        {
            audio.turn();
            ASSERT_TRUE (hosted::waitFor ([&] { return audio.caughtUp(); }, [] {}, hosted::patienceMs));
        }

        const auto settled = [&] { return holdsEverywhere (*instance, program, expected); };
        hosted::waitFor (settled, idle, hosted::patienceMs);
        for (int i = 0; i < 20; ++i)
            idle();
        audio.stop();
        runHostMessages();

        expectHeldEverywhere (*instance, program, expected);
    }
}
