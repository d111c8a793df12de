#include "RecordingHostChecks.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

// Hosts whose own ways ask for behaviour of their own (source/vst3/HostFamily.h), as stand-ins of the tests' own: a
// host built from Ardour's source, known by the library its application object comes from, and Qtractor, known by the
// class of its host context.
namespace
{
using namespace vst3test::checks;
using vst3test::RecordingVst3Host;

// A host of Ardour's family under a name of its own: it holds a lock of its own around its calls into the controller,
// takes the values the blocks report into its copy as it processes, and hands them to the controller at its UI
// thread's next turn.
RecordingVst3Host::Options ardoursFamily (RecordingVst3Host::Options::HandsBack handsBack, bool playing)
{
    RecordingVst3Host::Options options;
    options.name = "LiveTrax";
    options.builtFromArdour = true;
    options.locksAroundItsCalls = true;
    options.takesReportsAsItProcesses = true;
    options.readsTheValuesOfATakenState = true;
    options.handsBack = handsBack;
    options.transportPlaying = playing;
    return options;
}

void blocksAndTurns (RecordingVst3Host& host, int count)
{
    for (int i = 0; i < count; ++i)
    {
        host.renderBlock();
        host.pump();
    }
}

juce::StringArray callsInsideTheHostsOwnCalls (const RecordingVst3Host& host, size_t first = 0)
{
    return callsWhere (host, first, [] (const auto& call) { return call.insideHostCall; });
}
} // namespace

// A host of Ardour's family picks a program and the musician edits right around it, in three orders: a pick, a block,
// then an edit; the same with the program's value sent again after the edit; a pick and two edits at once inside the
// host's lock. The host hands the controller, at its UI thread's next turn, either the value its copy holds then or
// the value as the block reported it (stale where the edit came in between), with the transport playing or stopped. In
// every order no edit is undone, the controller, the host's copy and the processor hold the same, and nothing calls the
// host inside its own calls.
TEST (Vst3HostPicks, AHostOfArdoursFamilyFindsEveryEditKeptAroundAPickWhateverItHandsBack)
{
    const juce::String program = "Modern Pulse Pad";
    const auto programsOwn = valuesOfProgram (program);
    ASSERT_TRUE (unlikeTheHostsTwo (programsOwn));

    struct Order
    {
        const char* name;
        void (*play) (RecordingVst3Host&, double pick);
        bool editsReverb;
    };
    const Order orders[] = {
        {"a pick, a block, then an edit",
         [] (RecordingVst3Host& host, double pick)
         {
             host.setParameter (host.programParameter(), pick);
             host.renderBlock();
             host.setParameter (vst3Id ("masterVolume"), hostsVolume);
             host.pump();
         },
         false},
        {"a pick, a block, an edit, then the program's value again",
         [] (RecordingVst3Host& host, double pick)
         {
             host.setParameter (host.programParameter(), pick);
             host.renderBlock();
             host.setParameter (vst3Id ("masterVolume"), hostsVolume);
             host.setParameter (host.programParameter(), pick);
             host.pump();
         },
         false},
        {"a pick and two edits at once inside the host's lock",
         [] (RecordingVst3Host& host, double pick)
         {
             host.asOneCall (
                 [&]
                 {
                     host.setParameter (host.programParameter(), pick);
                     host.setParameter (vst3Id ("masterVolume"), hostsVolume);
                     host.setParameter (vst3Id ("rvMix"), hostsReverb);
                 });
             host.renderBlock();
             host.pump();
         },
         true},
    };
    using HandsBack = RecordingVst3Host::Options::HandsBack;
    for (const auto& order : orders)
        for (const auto handsBack : {HandsBack::heldValue, HandsBack::reportedValue})
            for (const bool playing : {true, false})
            {
                SCOPED_TRACE (juce::String (order.name) + "; the host hands back " +
                              (handsBack == HandsBack::heldValue ? "its copy's value" : "the reported value") +
                              "; transport " + (playing ? "playing" : "stopped"));
                RecordingVst3Host host (ardoursFamily (handsBack, playing));
                ASSERT_TRUE (host.isOpen()) << host.error();
                const auto pick = host.programValue (program);
                ASSERT_GE (pick, 0.0);
                host.sendNote (0, 60, true);
                blocksAndTurns (host, 4);

                order.play (host, pick);
                blocksAndTurns (host, 3);
                auto expected = programsOwn;
                expected["masterVolume"] = hostsVolume;
                if (order.editsReverb)
                    expected["rvMix"] = hostsReverb;
                // Ardour keeps no copy of the Program parameter: it picks programs through it.
                expectEveryoneHolding (host, program, expected, HostCopyOfTheProgram::none);
                const auto inside = callsInsideTheHostsOwnCalls (host);
                EXPECT_TRUE (inside.isEmpty()) << inside.size() << " calls came inside the host's own calls:\n"
                                               << firstLines (inside);
                host.close();
            }
}

// A host picks a program on its UI thread inside its own lock and, at once, the musician edits two values the program
// sets as well, each set on the controller and queued for the next block; the transport plays, so the edits reach the
// processor with that block. The block under way reports what the pick changed while the edits come in (it is held at
// its first try of a listener's lock while they do, as a loaded machine may hold it). A host of Ardour's family takes
// a report into its copy as it processes; a host of no family takes reports at its next turn and reads every value
// when asked. A few blocks later the processor, the controller and the host's copy all hold the edits and the
// program's other values.
TEST (Vst3HostPicks, EditsRightAfterAPickStayWhileABlockReportsWhatThePickChanged)
{
    const juce::String program = "Modern Pulse Pad";
    const auto expected = withTheHostsTwo (valuesOfProgram (program));
    for (const bool ardours : {true, false})
    {
        SCOPED_TRACE (ardours ? "a host of Ardour's family" : "a host of no family");
        RecordingVst3Host::Options options = ardoursFamily (RecordingVst3Host::Options::HandsBack::heldValue, true);
        if (!ardours)
        {
            options = {};
            options.locksAroundItsCalls = true;
        }
        RecordingVst3Host host (options);
        ASSERT_TRUE (host.isOpen()) << host.error();
        const auto pick = host.programValue (program);
        ASSERT_GE (pick, 0.0);
        host.sendNote (0, 60, true);
        blocksAndTurns (host, 4);

        host.asOneCall ([&] { host.setParameter (host.programParameter(), pick); });
        renderHeldAtItsFirstTry (host,
                                 [&]
                                 {
                                     host.asOneCall (
                                         [&]
                                         {
                                             host.setParameter (vst3Id ("masterVolume"), hostsVolume);
                                             host.setParameter (vst3Id ("rvMix"), hostsReverb);
                                         });
                                 });
        blocksAndTurns (host, 6);

        expectEveryoneHolding (host, program, expected,
                               ardours ? HostCopyOfTheProgram::none : HostCopyOfTheProgram::compared);
        if (ardours)
        {
            const auto inside = callsInsideTheHostsOwnCalls (host);
            EXPECT_TRUE (inside.isEmpty()) << inside.size() << " calls came inside the host's own calls:\n"
                                           << firstLines (inside);
        }
        host.close();
    }
}

// The same host with the plug-in made inactive (setActive false), so that no block runs to tell it anything: a program
// it picks inside its own calls reaches its copy as the controller's own edits right there, a state it restores as it
// reads every value once the controller answers that it took it, and edits are the only calls that come inside its
// calls.
TEST (Vst3HostPicks, AHostOfArdoursFamilyLearnsAPickOrAStateWhileThePluginIsInactive)
{
    for (const bool restore : {false, true})
    {
        SCOPED_TRACE (restore ? "a state restored" : "a program picked");
        RecordingVst3Host host (ardoursFamily (RecordingVst3Host::Options::HandsBack::heldValue, true));
        ASSERT_TRUE (host.isOpen()) << host.error();
        const auto fullBand = host.programValue ("Full Band"), echoLead = host.programValue ("Echo Lead");
        ASSERT_GE (fullBand, 0.0);
        ASSERT_GE (echoLead, 0.0);
        juce::MemoryBlock saved;
        if (restore)
        {
            host.setParameter (host.programParameter(), fullBand);
            host.setParameter (vst3Id ("masterVolume"), hostsVolume);
            saved = host.componentState();
        }
        blocksAndTurns (host, 2);
        host.deactivate();

        const auto from = host.calls().size();
        host.setParameter (host.programParameter(), echoLead);
        if (restore)
        {
            ASSERT_TRUE (host.restoreComponentState (saved));
            EXPECT_NEAR (savedValue (host, "masterVolume"), hostsVolume, sameValue);
        }
        EXPECT_EQ (currentPresetName (host), restore ? "Full Band" : "Echo Lead");
        // Ardour keeps no copy of the Program parameter: it picks programs through it and saves the state's own.
        auto wrong = valuesTheHostHoldsWrong (host, HostCopyOfTheProgram::none);
        EXPECT_TRUE (wrong.isEmpty()) << "the host's copy: " << wrong.size() << " values differ:\n"
                                      << firstLines (wrong);
        wrong = valuesTheControllerHoldsWrong (host);
        EXPECT_TRUE (wrong.isEmpty()) << "the controller: " << wrong.size() << " values differ:\n"
                                      << firstLines (wrong);
        const auto inside = callsInsideTheHostsOwnCalls (host, from);
        const auto edits = callsWhere (
            host, from, [] (const auto& call) { return call.insideHostCall && call.function == "performEdit"; });
        EXPECT_GT (edits.size(), 0) << "the host was told nothing inside its own calls";
        EXPECT_EQ (inside.size(), edits.size()) << "calls other than edits came inside the host's own calls:\n"
                                                << firstLines (inside);
        host.close();
    }
}

// The same host hands the controller a state (a preset of the musician's own) and runs no block after it: with the
// plug-in active (its track made inactive, as Ardour leaves the plug-in then) or inactive. It learns every value of
// the state from the controller's answer alone, and nothing calls it inside its own calls.
TEST (Vst3HostPicks, AHostOfArdoursFamilyLearnsAStateItRestoresWithNoBlockAfterIt)
{
    for (const bool pluginActive : {true, false})
    {
        SCOPED_TRACE (pluginActive ? "the plug-in active" : "the plug-in inactive");
        RecordingVst3Host host (ardoursFamily (RecordingVst3Host::Options::HandsBack::heldValue, true));
        ASSERT_TRUE (host.isOpen()) << host.error();
        const auto fullBand = host.programValue ("Full Band"), echoLead = host.programValue ("Echo Lead");
        ASSERT_GE (fullBand, 0.0);
        ASSERT_GE (echoLead, 0.0);
        host.setParameter (host.programParameter(), fullBand);
        host.setParameter (vst3Id ("masterVolume"), hostsVolume);
        blocksAndTurns (host, 2);
        const auto saved = host.componentState();
        host.setParameter (host.programParameter(), echoLead);
        blocksAndTurns (host, 2);
        if (!pluginActive)
            host.deactivate();

        const auto from = host.calls().size();
        ASSERT_TRUE (host.restoreComponentState (saved));
        auto expected = valuesOfProgram ("Full Band");
        expected["masterVolume"] = hostsVolume;
        expectEveryoneHolding (host, "Full Band", expected, HostCopyOfTheProgram::none);
        const auto inside = callsInsideTheHostsOwnCalls (host, from);
        EXPECT_TRUE (inside.isEmpty()) << "calls inside the host's own calls:\n" << firstLines (inside);
        host.close();
    }
}

namespace
{
// Whether the controller offers the Program parameter for automation.
bool programIsAutomatable (RecordingVst3Host& host)
{
    for (const auto& info : host.parameterInfos())
        if (info.id == host.programParameter())
            return (info.flags & Steinberg::Vst::ParameterInfo::kCanAutomate) != 0;
    return false;
}

// What Qtractor 0.9.31 keeps of a plug-in as it saves a project: every parameter it may automate (kCanAutomate and not
// kIsReadOnly), read from the edit controller as it holds it, then the component's state; and the program, as its own.
// It holds a parameter of one step as 0 or 1, one of more steps as a whole number on the normalised scale.
struct QtractorSave
{
    explicit QtractorSave (RecordingVst3Host& host)
    {
        for (const auto& info : host.parameterInfos())
            if ((info.flags & Steinberg::Vst::ParameterInfo::kCanAutomate) != 0 &&
                (info.flags & Steinberg::Vst::ParameterInfo::kIsReadOnly) == 0)
            {
                const auto value = host.controllerValue (info.id);
                values.emplace_back (info.id, info.stepCount == 1  ? (value > 0.5 ? 1.0 : 0.0)
                                              : info.stepCount > 1 ? std::trunc (value)
                                                                   : value);
            }
        state = host.componentState();
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize()))
        {
            program = presetNameIn (*xml);
            pluginValues = valuesIn (*xml);
        }
    }

    std::vector<std::pair<ParamID, double>> values;
    juce::MemoryBlock state;
    juce::String program;
    std::map<juce::String, double> pluginValues;
};

// Qtractor reopens the project in a new instance: the component takes the state and the controller the same stream,
// read to its end; the program parameter is set to the saved program; then every saved value, in the order of its own
// hash table (here a shuffled one), each through the controller and the next block's input queue. After each of these
// calls the controller holds what the processor holds.
void reopenAsQtractor (RecordingVst3Host& host, const QtractorSave& save, std::mt19937& random)
{
    const auto expectControllerAsProcessor = [&host] (const juce::String& after)
    {
        const auto wrong = valuesTheControllerHoldsWrong (host, ReadTheController::beforeTheSave);
        EXPECT_TRUE (wrong.isEmpty()) << "after " << after << ": " << wrong.size() << " values differ:\n"
                                      << firstLines (wrong);
    };
    ASSERT_TRUE (host.restoreThroughOneStream (save.state, expectControllerAsProcessor));
    host.setParameter (host.programParameter(), host.programValue (save.program));
    expectControllerAsProcessor ("the program parameter was set");
    auto values = save.values;
    std::shuffle (values.begin(), values.end(), random);
    for (const auto& [id, value] : values)
    {
        host.setParameter (id, value);
        expectControllerAsProcessor ("the saved value of " + nameOf (id, host) + " was set");
    }
}
} // namespace

// Qtractor is not offered the Program parameter for automation, every other host is: JUCE's hosting, the SDK's own
// kind of host, and a host of Ardour's family.
TEST (Vst3HostPicks, OnlyQtractorIsNotOfferedTheProgramParameterForAutomation)
{
    struct Host
    {
        const char* name;
        RecordingVst3Host::Options options;
        bool automatable;
    };
    RecordingVst3Host::Options ardour, qtractor;
    ardour.builtFromArdour = true;
    qtractor.qtractorsHostObject = true;
    for (const auto& h : {Host{"the SDK's own kind of host", {}, true}, Host{"Ardour's family", ardour, true},
                          Host{"Qtractor", qtractor, false}})
    {
        RecordingVst3Host host (h.options);
        ASSERT_TRUE (host.isOpen()) << h.name << ": " << host.error();
        EXPECT_EQ (programIsAutomatable (host), h.automatable) << h.name;
        host.close();
    }

    juce::String error;
    auto instance = vst3test::loadBrennik (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    const auto programId = juce::String ((juce::int64)0x70727374);
    juce::AudioProcessorParameter* hostsProgram = nullptr;
    for (auto* p : instance->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
            hosted != nullptr && hosted->getParameterID() == programId)
            hostsProgram = p;
    ASSERT_NE (hostsProgram, nullptr) << "JUCE's hosting lists no Program parameter";
    EXPECT_TRUE (hostsProgram->isAutomatable()) << "JUCE's hosting";
}

// Qtractor picks a program from its menu (on its MIDI thread), the musician edits the master volume, and Qtractor saves
// the project and reopens it twice, saving again in between. After every call of each reopen the controller holds what
// the processor holds, and every value and the program come back as first saved.
TEST (Vst3HostPicks, QtractorReopensAProjectWithEveryValueAsSaved)
{
    const juce::String program = "Echo Lead";
    RecordingVst3Host::Options options;
    options.qtractorsHostObject = true;
    std::mt19937 random (20261216);

    RecordingVst3Host first (options);
    ASSERT_TRUE (first.isOpen()) << first.error();
    first.sendNote (0, 60, true);
    blocksAndTurns (first, 4);
    first.pickOnAnotherThread (first.programValue (program));
    blocksAndTurns (first, 2);
    first.setParameter (vst3Id ("masterVolume"), hostsVolume);
    blocksAndTurns (first, 2);
    const QtractorSave saved (first);
    first.close();
    ASSERT_EQ (saved.program, program);
    ASSERT_NEAR (saved.pluginValues.at ("masterVolume"), hostsVolume, sameValue);

    const QtractorSave* last = &saved;
    std::unique_ptr<QtractorSave> again;
    for (int reopen = 1; reopen <= 2; ++reopen)
    {
        SCOPED_TRACE ("reopen " + juce::String (reopen));
        RecordingVst3Host host (options);
        ASSERT_TRUE (host.isOpen()) << host.error();
        reopenAsQtractor (host, *last, random);
        blocksAndTurns (host, 2);
        const auto state = pluginState (host);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (presetNameIn (*state), program);
        const auto wrong = valuesNotAsExpected (*state, saved.pluginValues);
        EXPECT_TRUE (wrong.isEmpty()) << wrong.size() << " values not as first saved:\n" << firstLines (wrong);
        again = std::make_unique<QtractorSave> (host);
        last = again.get();
        host.close();
    }
}
