#include "ProgramTestSupport.h"
#include "processor/ProcessorHarness.h"

#include "processor/AudioBlockScope.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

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
void renderBlock (BrennikProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// A host's audio thread: it renders a block, then runs each step in turn, between blocks.
class HostAudioThread
{
public:
    explicit HostAudioThread (BrennikProcessor& p)
        : processor (p)
        , thread ([this] { run(); })
    {
        perform ([this] { renderBlock (processor); });
    }

    ~HostAudioThread()
    {
        perform ({});
        thread.join();
    }

    void perform (std::function<void()> step)
    {
        std::unique_lock<std::mutex> guard (lock);
        next = std::move (step);
        pending = true;
        changed.notify_all();
        changed.wait (guard, [this] { return !pending; });
    }

    void render()
    {
        perform ([this] { renderBlock (processor); });
    }

private:
    void run()
    {
        for (;;)
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return pending; });
            const auto step = std::move (next);
            guard.unlock();
            if (step)
                step();
            guard.lock();
            pending = false;
            changed.notify_all();
            if (!step)
                return;
        }
    }

    BrennikProcessor& processor;
    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> next;
    bool pending = false;
    std::thread thread;
};

// The plain values a fresh processor holds once it has selected the program.
std::map<juce::String, float> programValues (BrennikProcessor& reference, int program)
{
    reference.setCurrentProgram (program);
    std::map<juce::String, float> values;
    for (auto* parameter : reference.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->paramID] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}
} // namespace

// A program the host picks from inside an audio block is applied at the start of the next block, before anything reads
// the parameters, and the host's order holds: a value set after the pick, on any thread, keeps the host's value. Until
// that block the host is told the program is current; a restore or a pick elsewhere after it replaces it, and a save
// before it holds it.
TEST_F (ProgramSelectionTest, AProgramPickedInsideABlockTakesEffectAtTheNextBlockAfterTheHostsValues)
{
    constexpr int program = 67; // "Acid Riff", with step data
    constexpr int otherProgram = 21;
    auto reference = makeProcessor();
    const auto expected = programValues (*reference, program);
    const auto programSteps = reference->presetManager.getPreset (program)->stepSeq;
    const float edited = expected.at ("rvMix") == 0.6f ? 0.4f : 0.6f;

    enum class Then
    {
        block,
        hostValueOnTheAudioThread,
        hostValueOnItsUiThread,
        restore,
        pickOnTheUiThread,
        save
    };
    struct Case
    {
        const char* name;
        Then then;
    };
    for (const auto& c : {Case{"the next block", Then::block},
                          Case{"a host value set after it on the audio thread", Then::hostValueOnTheAudioThread},
                          Case{"a host value set after it on the UI thread", Then::hostValueOnItsUiThread},
                          Case{"a restore after it", Then::restore}, Case{"a pick after it", Then::pickOnTheUiThread},
                          Case{"a save before the next block", Then::save}})
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor();
        p->prepareToPlay (48000.0, 256);
        setPlainOf (*p, "masterVolume", 0.12f);
        juce::MemoryBlock before;
        p->getStateInformation (before);
        HostAudioThread audio (*p);

        int reported = -1;
        audio.perform (
            [&]
            {
                const vesk::AudioBlockScope insideABlock;
                p->setCurrentProgram (program);
                reported = p->getCurrentProgram();
                if (c.then == Then::hostValueOnTheAudioThread)
                    setPlainOf (*p, "rvMix", edited);
            });
        EXPECT_EQ (reported, program);
        EXPECT_FLOAT_EQ (plainOf (*p, "masterVolume"), 0.12f) << "nothing changes inside a block before the next";
        EXPECT_EQ (p->getCurrentProgram(), program);

        std::unique_ptr<juce::XmlElement> saved;
        if (c.then == Then::hostValueOnItsUiThread)
            setPlainOf (*p, "rvMix", edited);
        else if (c.then == Then::restore)
            p->setStateInformation (before.getData(), (int)before.getSize());
        else if (c.then == Then::pickOnTheUiThread)
            p->setCurrentProgram (otherProgram);
        else if (c.then == Then::save)
            saved = savedXml (*p);
        audio.render();

        if (c.then == Then::restore)
        {
            EXPECT_FLOAT_EQ (plainOf (*p, "masterVolume"), 0.12f);
            EXPECT_EQ (p->getCurrentProgram(), 0);
            continue;
        }
        if (c.then == Then::pickOnTheUiThread)
        {
            EXPECT_EQ (p->getCurrentProgram(), otherProgram);
            EXPECT_FLOAT_EQ (plainOf (*p, "masterVolume"),
                             programValues (*makeProcessor(), otherProgram).at ("masterVolume"));
            continue;
        }

        const bool hostValue = c.then == Then::hostValueOnTheAudioThread || c.then == Then::hostValueOnItsUiThread;
        for (const auto& [id, value] : expected)
        {
            const float wanted = hostValue && id == "rvMix" ? edited : value;
            EXPECT_FLOAT_EQ (plainOf (*p, id.toRawUTF8()), wanted) << id;
        }

        // Its name, the editor's step data and the A/B slots follow at the next call from another thread.
        EXPECT_EQ (p->findCurrentProgram(), program);
        EXPECT_TRUE (std::equal (programSteps.begin(), programSteps.end(), p->stepData.begin()));
        EXPECT_TRUE (p->abCompare.stateA.isEquivalentTo (p->apvts.copyState()));
        EXPECT_TRUE (p->abCompare.stepsB == programSteps);
        const auto xml = saved != nullptr ? std::move (saved) : savedXml (*p);
        ASSERT_NE (xml->getChildByName ("CurrentPreset"), nullptr);
        EXPECT_EQ (xml->getChildByName ("CurrentPreset")->getStringAttribute ("name"), p->getProgramName (program));
    }
}

// A pick on any thread outside an audio block is selected right there, whichever thread it is: the host's UI thread,
// a thread of the host's that is neither (a MIDI thread), or its audio thread between two blocks. Only a pick made
// inside a block waits for the next one. Either way a value the host sets right after the pick stays.
TEST_F (ProgramSelectionTest, APickOutsideABlockIsSelectedOnItsOwnThread)
{
    constexpr int program = 67;
    const auto expected = programValues (*makeProcessor(), program);
    const float edited = expected.at ("masterVolume") == 0.25f ? 0.5f : 0.25f;
    // A value the program changes.
    const char* const changed = "seqEnabled";
    ASSERT_NE (expected.at (changed), plainOf (*makeProcessor(), changed));

    enum class Where
    {
        uiThread,
        anotherThread,
        insideABlock
    };
    for (const auto where : {Where::uiThread, Where::anotherThread, Where::insideABlock})
    {
        SCOPED_TRACE (where == Where::uiThread        ? "the UI thread"
                      : where == Where::anotherThread ? "another thread, between two blocks"
                                                      : "inside a block");
        auto p = makeProcessor();
        p->prepareToPlay (48000.0, 256);
        float atOnce = -1.0f;
        const auto pickThenEdit = [&]
        {
            renderBlock (*p);
            {
                std::optional<vesk::AudioBlockScope> insideABlock;
                if (where == Where::insideABlock)
                    insideABlock.emplace();
                p->setCurrentProgram (program);
                atOnce = plainOf (*p, changed);
                setPlainOf (*p, "masterVolume", edited);
            }
            renderBlock (*p);
        };
        if (where == Where::anotherThread)
            std::thread (pickThenEdit).join();
        else
            pickThenEdit();

        EXPECT_EQ (atOnce == expected.at (changed), where != Where::insideABlock) << "selected at once";
        EXPECT_FLOAT_EQ (plainOf (*p, "masterVolume"), edited);
        EXPECT_FLOAT_EQ (plainOf (*p, "modRelease"), expected.at ("modRelease"));
        EXPECT_EQ (p->getCurrentProgram(), program);
    }
}
