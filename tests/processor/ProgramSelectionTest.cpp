#include "ProgramTestSupport.h"
#include "processor/ProcessorHarness.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

using programtest::TempLibraryFixture;

namespace
{
const char* const kSplitIds[] = {"splitChP1",   "splitChP2",     "splitChTri",    "splitChNoise",
                                 "splitChDpcm", "splitChVrc6P1", "splitChVrc6P2", "splitChVrc6Saw"};

class ProgramSelectionTest : public TempLibraryFixture
{
protected:
    std::array<int, 8> routing()
    {
        std::array<int, 8> channels{};
        for (size_t i = 0; i < 8; ++i)
            channels[i] = (int)plain (kSplitIds[i]) + 1;
        return channels;
    }

    void setRouting (const std::array<int, 8>& channels)
    {
        for (size_t i = 0; i < 8; ++i)
            setPlain (kSplitIds[i], (float)(channels[i] - 1));
    }

    // Saves the current sound as a user preset and returns its index after the reload.
    int saveUser (const juce::String& name, const juce::String& group = {}, bool withRouting = false)
    {
        auto& pm = processor->presetManager;
        EXPECT_TRUE (pm.saveUserPreset (name, processor->apvts, nullptr, group, withRouting));
        return pm.indexOfPreset (name, group);
    }

    bool abHolds (const juce::ValueTree& state, const std::array<vesk::StepSequenceData, 8>& steps)
    {
        const auto& ab = processor->abCompare;
        return ab.stateA.isEquivalentTo (state) && ab.stateB.isEquivalentTo (state) && ab.stepsA == steps &&
               ab.stepsB == steps;
    }

    std::array<vesk::StepSequenceData, 8> stepData() const
    {
        std::array<vesk::StepSequenceData, 8> copy;
        std::copy (processor->stepData.begin(), processor->stepData.end(), copy.begin());
        return copy;
    }
};
} // namespace

TEST_F (ProgramSelectionTest, ProgramListIsTheFactoryLibraryThenTheUserPresets)
{
    EXPECT_EQ (processor->getNumPrograms(), 126);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Init");
    EXPECT_EQ (processor->getProgramName (124), "Ghost Brennik");
    EXPECT_EQ (processor->getProgramName (125), "Arcade Brass");
    EXPECT_EQ (processor->getProgramName (126), "---");
    EXPECT_EQ (processor->getProgramName (-1), "---");

    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (processor->getProgramName (0), "Init");

    const int user = saveUser ("Mine");
    EXPECT_EQ (user, 126);
    EXPECT_EQ (processor->getNumPrograms(), 127);
    EXPECT_EQ (processor->getProgramName (126), "Mine");

    // A second processor finds the user preset on disk.
    EXPECT_EQ (makeProcessor()->getNumPrograms(), 127);
}

TEST_F (ProgramSelectionTest, SelectingAppliesThePresetAndItsEngine)
{
    for (const int program : {7, 21, 24, 25, 89, 125})
    {
        processor->setCurrentProgram (program);
        EXPECT_EQ (processor->getCurrentProgram(), program);
        EXPECT_EQ (plain ("engineMode"), 1.0f) << program;
    }
    processor->setCurrentProgram (74); // "Rock Kit"
    EXPECT_EQ (plain ("engineMode"), 0.0f);
    EXPECT_EQ (plain ("dpcmEnabled"), 1.0f);
    EXPECT_EQ (plain ("p1Enabled"), 0.0f);
}

TEST_F (ProgramSelectionTest, RoutingComesFromTheSplitMapOrTheRoutingDefault)
{
    // A user preset with its own split map.
    const std::array<int, 8> own{16, 15, 14, 13, 12, 11, 10, 9};
    setRouting (own);
    const int withMap = saveUser ("Routed", {}, true);
    ASSERT_GE (withMap, 126);

    setRouting ({2, 2, 2, 2, 2, 2, 2, 2});
    processor->setCurrentProgram (49); // "Demon Castle (Multitrack)": Split without a map of its own
    EXPECT_EQ (plain ("midiMode"), 0.0f);
    EXPECT_EQ (routing(), (std::array<int, 8>{1, 2, 3, 10, 4, 5, 6, 7}));

    processor->setCurrentProgram (withMap);
    EXPECT_EQ (routing(), own);

    // "Set as default" takes the routing now on the parameters; it applies to the next preset
    // without a split map and to the saved state.
    setPlain ("splitChP1", 4.0f);
    processor->setRoutingDefaultFromCurrent();
    EXPECT_EQ (plain ("splitChP1"), 4.0f);
    processor->setCurrentProgram (0);
    EXPECT_EQ (routing(), (std::array<int, 8>{5, 15, 14, 13, 12, 11, 10, 9}));

    const auto xml = savedXml (*processor);
    const auto* element = xml->getChildByName ("MidiRoutingDefault");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getIntAttribute ("v0"), 5);
    EXPECT_EQ (element->getIntAttribute ("v3"), 13);
}

TEST_F (ProgramSelectionTest, SelectionPublishesStepDataResetsBothSlotsAndRequestsAReset)
{
    processor->abCompare.showingA = false;

    processor->setCurrentProgram (67); // "Acid Riff"
    EXPECT_EQ (processor->stepData[0].numVol, 16);
    EXPECT_TRUE (processor->stepData[0].volLoop);
    EXPECT_EQ (processor->stepSeqGeneration.load() % 2, 0);
    EXPECT_TRUE (abHolds (processor->apvts.copyState(), stepData()));
    EXPECT_TRUE (processor->resetRequested.exchange (false));

    processor->setCurrentProgram (1); // "Square 50": no step data
    for (const auto& s : processor->stepData)
        EXPECT_TRUE (s == vesk::StepSequenceData());
    EXPECT_TRUE (abHolds (processor->apvts.copyState(), stepData()));
    EXPECT_FALSE (processor->abCompare.showingA);
    EXPECT_TRUE (processor->resetRequested.load());

    // Re-selecting the current program applies it again and discards step edits.
    processor->stepData[2] = programtest::someSteps (3);
    processor->setCurrentProgram (1);
    EXPECT_TRUE (processor->stepData[2] == vesk::StepSequenceData());
}

TEST_F (ProgramSelectionTest, AnIndexOutsideTheListChangesNothing)
{
    processor->setCurrentProgram (67);
    setPlain ("p1Volume", 7.0f);
    setRouting ({3, 3, 3, 3, 3, 3, 3, 3});
    processor->stepData[1] = programtest::someSteps (5);
    processor->abCompare.stateB = juce::ValueTree ("Marker");
    processor->resetRequested = false;

    const auto state = processor->apvts.copyState().createCopy();
    const auto steps = stepData();
    const int generation = processor->stepSeqGeneration.load();

    for (const int index : {-1, processor->getNumPrograms(), 100000})
    {
        processor->setCurrentProgram (index);
        EXPECT_EQ (processor->getCurrentProgram(), 67);
        EXPECT_TRUE (processor->apvts.copyState().isEquivalentTo (state));
        EXPECT_TRUE (stepData() == steps);
        EXPECT_EQ (processor->stepSeqGeneration.load(), generation);
        EXPECT_TRUE (processor->abCompare.stateB.hasType ("Marker"));
        EXPECT_FALSE (processor->resetRequested.load());
    }
}

TEST_F (ProgramSelectionTest, CurrentUserPresetIsFoundAgainAfterTheLibraryReloads)
{
    saveUser ("Middle");
    processor->setCurrentProgram (saveUser ("Zebra"));
    setPlain ("p1Volume", 3.0f); // an edit that must survive: finding again does not apply

    // Saving a preset that sorts before it moves it to another index.
    saveUser ("Alpha");
    const int moved = processor->presetManager.indexOfPreset ("Zebra", {});
    EXPECT_EQ (processor->getCurrentProgram(), moved);
    EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), "Zebra");
    EXPECT_EQ (plain ("p1Volume"), 3.0f);
    EXPECT_EQ (savedXml (*processor)->getChildByName ("CurrentPreset")->getStringAttribute ("name"), "Zebra");

    // Deleting another preset before it moves it again.
    processor->presetManager.deleteUserPreset (processor->presetManager.indexOfPreset ("Alpha", {}));
    EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), "Zebra");

    // Once deleted, the state names no preset and the host still gets a valid index.
    processor->presetManager.deleteUserPreset (processor->presetManager.indexOfPreset ("Zebra", {}));
    EXPECT_EQ (savedXml (*processor)->getChildByName ("CurrentPreset"), nullptr);
    EXPECT_GE (processor->getCurrentProgram(), 0);
    EXPECT_LT (processor->getCurrentProgram(), processor->getNumPrograms());
}

namespace
{
// Runs then on a thread of the host's that has just rendered a block, as its audio thread.
void onAudioThread (BrennikProcessor& p, const std::function<void()>& then)
{
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);
            then();
        });
    audio.join();
}

// Records the values the host hears of through the processor's listeners, and on which threads.
class HeardValues : public juce::AudioProcessorListener
{
public:
    explicit HeardValues (int volumeIndex)
        : index (volumeIndex)
    {
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int changed, float value) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (changed == index && juce::MessageManager::existsAndIsCurrentThread())
            volumesOnMessageThread.push_back (value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (!juce::MessageManager::existsAndIsCurrentThread())
            ++changesOffMessageThread;
    }

    const int index;
    std::mutex lock;
    std::vector<float> volumesOnMessageThread;
    int changesOffMessageThread = 0;
};

// A VST3 host's component handler and the wrapper's edit controller, as far as the processor reaches them: each
// records what it is told and on which thread. Asked to read the values again, the host takes its own lock, which
// another host thread holds while it saves the state, as some hosts do.
class RecordingHost : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        ++edits;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        // Another thread of the host's saves while this one is inside the host: a lock of the plug-in's held here
        // would stop that save for good.
        auto saving = std::async (std::launch::async, [this] { saveWhileInsideHost(); });
        const bool saved = saving.wait_for (std::chrono::minutes (2)) == std::future_status::ready;
        restarts.push_back ({flags, std::this_thread::get_id(), saved});
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    struct Restart
    {
        Steinberg::int32 flags;
        std::thread::id thread;
        bool saveWentOn;
    };
    std::function<void()> saveWhileInsideHost = [] {};
    std::vector<Restart> restarts;
    int edits = 0;
};

class RecordingController : public juce::AudioProcessorListener, public Steinberg::Vst::IEditController
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override
    {
        values[id] = v;
        threads.insert (std::this_thread::get_id());
        return Steinberg::kResultOk;
    }
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized (Steinberg::Vst::ParamID id) override
    {
        const auto found = values.find (id);
        return found != values.end() ? found->second : -1.0;
    }

    using tresult = Steinberg::tresult;
    tresult PLUGIN_API initialize (Steinberg::FUnknown*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API terminate() override { return Steinberg::kResultOk; }
    tresult PLUGIN_API setComponentState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API setState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API getState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return 0; }
    tresult PLUGIN_API getParameterInfo (Steinberg::int32, Steinberg::Vst::ParameterInfo&) override
    {
        return Steinberg::kResultFalse;
    }
    tresult PLUGIN_API getParamStringByValue (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue,
                                              Steinberg::Vst::String128) override
    {
        return Steinberg::kResultFalse;
    }
    tresult PLUGIN_API getParamValueByString (Steinberg::Vst::ParamID, Steinberg::Vst::TChar*,
                                              Steinberg::Vst::ParamValue&) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain (Steinberg::Vst::ParamID,
                                                                  Steinberg::Vst::ParamValue v) override
    {
        return v;
    }
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized (Steinberg::Vst::ParamID,
                                                                  Steinberg::Vst::ParamValue v) override
    {
        return v;
    }
    tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler*) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString) override { return nullptr; }
    tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::map<Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue> values;
    std::set<std::thread::id> threads;
};
} // namespace

// A program that the host asks for on its audio thread is only recorded there and selected off the audio path:
// on the message thread, where the host hears of every value, or first by a save there. A restore on that thread
// replaces the request. Nothing tells the host of a changed program or state from any thread but the message thread.
TEST_F (ProgramSelectionTest, AProgramAskedForOnTheAudioThreadIsSelectedOffIt)
{
    constexpr int program = 10;
    constexpr float edited = 0.25f;
    auto reference = makeProcessor();
    reference->setCurrentProgram (program);
    const float programVolume = plainOf (*reference, "masterVolume");
    ASSERT_NE (programVolume, edited);

    enum class Then
    {
        nothing,
        restore,
        save
    };
    struct Case
    {
        const char* name;
        Then then;
        float volume;
        bool heardOnMessageThread;
    };
    for (const auto& c :
         {Case{"nothing else", Then::nothing, programVolume, true}, Case{"a restore", Then::restore, edited, false},
          Case{"a save", Then::save, programVolume, false}})
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor();
        p->prepareToPlay (48000.0, 256);
        setPlainOf (*p, "masterVolume", edited);
        juce::MemoryBlock saved;
        p->getStateInformation (saved);
        HeardValues heard (p->apvts.getParameter ("masterVolume")->getParameterIndex());
        p->addListener (&heard);

        int reported = -1;
        juce::String savedPreset;
        onAudioThread (*p,
                       [&]
                       {
                           p->setCurrentProgram (program);
                           reported = p->getCurrentProgram();
                           if (c.then == Then::restore)
                               p->setStateInformation (saved.getData(), (int)saved.getSize());
                           const auto xml = c.then == Then::save ? savedXml (*p) : nullptr;
                           if (xml != nullptr && xml->getChildByName ("CurrentPreset") != nullptr)
                               savedPreset = xml->getChildByName ("CurrentPreset")->getStringAttribute ("name");
                       });
        EXPECT_EQ (reported, program);
        EXPECT_FLOAT_EQ (plainOf (*p, "masterVolume"), c.then == Then::save ? programVolume : edited);
        if (c.then == Then::save)
        {
            EXPECT_EQ (savedPreset, p->getProgramName (program));
        }

        Access::drainControllerQueue (*p);
        EXPECT_FLOAT_EQ (plainOf (*p, "masterVolume"), c.volume);
        const auto expectedHeard = c.heardOnMessageThread
                                       ? std::vector<float> ({p->apvts.getParameter ("masterVolume")->getValue()})
                                       : std::vector<float>();
        EXPECT_EQ (heard.volumesOnMessageThread, expectedHeard);
        EXPECT_EQ (heard.changesOffMessageThread, 0);
        p->removeListener (&heard);
    }
}

// A VST3 host picks a program on a thread of its own that is not the framework's message thread, as every Linux
// host's UI thread is: the program is selected right there, without waiting for the message thread, and without
// calling the host back from inside its call (a host may hold its processing lock around it). The host's next save
// on that thread tells it, as after a restored state: every value is set on the wrapper's edit controller and the
// host is asked to read them all again, with no lock of the plug-in's held (a save from another host thread goes on
// meanwhile). The message thread has nothing to send.
TEST_F (ProgramSelectionTest, AProgramPickedOnAHostThreadIsToldToTheHostThere)
{
    const int program = 10;
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 256);
    setPlainOf (*p, "masterVolume", 0.25f);
    Access::drainControllerQueue (*p);

    RecordingHost host;
    host.saveWhileInsideHost = [&p]
    {
        juce::MemoryBlock state;
        p->getStateInformation (state);
    };
    RecordingController controller;
    p->setIComponentHandler (&host);
    p->addListener (&controller);
    HeardValues heard (p->apvts.getParameter ("masterVolume")->getParameterIndex());
    p->addListener (&heard);

    std::thread::id hostThread;
    size_t restartsDuringPick = 99;
    std::thread hostUi (
        [&]
        {
            hostThread = std::this_thread::get_id();
            p->setCurrentProgram (program);
            restartsDuringPick = host.restarts.size();
            juce::MemoryBlock state;
            p->getStateInformation (state);
        });
    hostUi.join();
    EXPECT_EQ (p->getCurrentProgram(), program);
    EXPECT_EQ (restartsDuringPick, 0u);

    ASSERT_EQ (host.restarts.size(), 1u);
    EXPECT_EQ (host.restarts[0].flags, Steinberg::Vst::kParamValuesChanged);
    EXPECT_EQ (host.restarts[0].thread, hostThread);
    EXPECT_TRUE (host.restarts[0].saveWentOn) << "a save from another host thread waited while the host was called";
    EXPECT_EQ (host.edits, 0);
    EXPECT_EQ (controller.threads, std::set<std::thread::id> ({hostThread}));
    for (auto* parameter : p->getParameters())
        EXPECT_DOUBLE_EQ (controller.getParamNormalized (vesk::Vst3HostLink::idOf (*parameter)), parameter->getValue())
            << parameter->getName (64);
    EXPECT_EQ (heard.changesOffMessageThread, 0);

    Access::drainControllerQueue (*p);
    EXPECT_TRUE (heard.volumesOnMessageThread.empty());
    EXPECT_EQ (host.restarts.size(), 1u);
    p->setIComponentHandler (nullptr);
    p->removeListener (&heard);
    p->removeListener (&controller);
}

// A VST3 host asks for a program on its audio thread and saves on its UI thread, which is not the framework's message
// thread, before the message thread selected it: the save selects the program and tells the host of its values right
// there, so the host's copy holds what the saved state holds.
TEST_F (ProgramSelectionTest, AProgramStillAskedForAtASaveIsToldToTheHostInThatSave)
{
    constexpr int program = 10;
    auto reference = makeProcessor();
    reference->setCurrentProgram (program);
    const float programVolume = plainOf (*reference, "masterVolume");

    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 256);
    setPlainOf (*p, "masterVolume", programVolume == 0.25f ? 0.5f : 0.25f);
    Access::drainControllerQueue (*p);
    RecordingHost host;
    RecordingController controller;
    p->setIComponentHandler (&host);
    p->addListener (&controller);

    onAudioThread (*p, [&] { p->setCurrentProgram (program); });

    std::thread::id hostThread;
    std::unique_ptr<juce::XmlElement> saved;
    std::thread hostUi (
        [&]
        {
            hostThread = std::this_thread::get_id();
            saved = savedXml (*p);
        });
    hostUi.join();

    ASSERT_NE (saved, nullptr);
    ASSERT_NE (saved->getChildByName ("CurrentPreset"), nullptr);
    EXPECT_EQ (saved->getChildByName ("CurrentPreset")->getStringAttribute ("name"), p->getProgramName (program));
    EXPECT_FLOAT_EQ (plainOf (*p, "masterVolume"), programVolume);
    ASSERT_EQ (host.restarts.size(), 1u) << "the host keeps the master volume it had before the program";
    EXPECT_EQ (host.restarts[0].flags, Steinberg::Vst::kParamValuesChanged);
    EXPECT_EQ (host.restarts[0].thread, hostThread);
    auto* volume = p->apvts.getParameter ("masterVolume");
    EXPECT_DOUBLE_EQ (controller.getParamNormalized (vesk::Vst3HostLink::idOf (*volume)), volume->getValue());

    Access::drainControllerQueue (*p);
    juce::MemoryBlock state;
    p->getStateInformation (state);
    EXPECT_EQ (host.restarts.size(), 1u);
    p->setIComponentHandler (nullptr);
    p->removeListener (&controller);
}

// A VST3 host picks a program on the message thread, where the wrapper tells it each value, while a value of its own
// is still on the way: it set that value in its copy before the pick and hands it over after it. Its copy then holds
// the program's value and the plug-in the host's. The host's next save has it read every value again, once.
TEST_F (ProgramSelectionTest, AProgramPickedOnTheMessageThreadIsReadAgainAtTheHostsNextSave)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 256);
    RecordingHost host;
    RecordingController controller;
    p->setIComponentHandler (&host);
    p->addListener (&controller);

    p->setCurrentProgram (10);
    auto* volume = p->apvts.getParameter ("masterVolume");
    volume->setValueNotifyingHost (0.65f); // the host's own value, handed over after the pick
    EXPECT_TRUE (host.restarts.empty());

    juce::MemoryBlock state;
    p->getStateInformation (state);
    ASSERT_EQ (host.restarts.size(), 1u) << "the host keeps the program's master volume";
    EXPECT_EQ (host.restarts[0].flags, Steinberg::Vst::kParamValuesChanged);
    EXPECT_DOUBLE_EQ (controller.getParamNormalized (vesk::Vst3HostLink::idOf (*volume)), volume->getValue());

    p->getStateInformation (state);
    EXPECT_EQ (host.restarts.size(), 1u);
    p->setIComponentHandler (nullptr);
    p->removeListener (&controller);
}
