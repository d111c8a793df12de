#include "HostedEditor.h"
#include "LockTakers.h"
#include "RecordingHostChecks.h"

#include <gtest/gtest.h>

#include <optional>

// Programs that reach Brennik.vst3 with a block: in the block's input queue beside the host's automation, or set on
// the edit controller on the host's audio thread right before the block, as a host turns a MIDI program change into
// the Program parameter there. The program sounds from that block on, every value the host set keeps the host's value,
// and the saved state, the edit controller and the host's own copy come to hold the same.
namespace
{
using namespace vst3test::checks;
using vst3test::RecordingVst3Host;

// The host holds a note and renders a few blocks on its audio thread, taking what they report.
void playAFewBlocks (RecordingVst3Host& host)
{
    host.sendNote (0, 60, true);
    for (int i = 0; i < 4; ++i)
    {
        host.renderBlock();
        host.pump();
    }
}

// The locks of a count that code of the plug-in's own took (not the framework's), one line each.
juce::StringArray locksOfItsOwn (const RecordingVst3Host::Cost& cost)
{
    juce::StringArray own;
    for (const auto& taker : vst3test::lockTakers (cost.lockChains))
        if (!taker.framework)
            own.add (taker.function);
    return own;
}

// After the block that brought the program, everyone holds it under the host's two values. Then the host edits a value
// the program holds otherwise on its UI thread, and may queue the same program again, the current one: the edit stays.
void expectTheProgramAndThenAnEditKept (RecordingVst3Host& host, const juce::String& program,
                                        const std::map<juce::String, double>& programsOwn,
                                        std::optional<double> queuedAgain)
{
    host.pump();
    auto expected = withTheHostsTwo (programsOwn);
    {
        SCOPED_TRACE ("after the block that brought the program");
        expectEveryoneHolding (host, program, expected);
    }

    const juce::String edited = "dlEnabled";
    const double edit = programsOwn.at (edited) < 0.5 ? 1.0 : 0.0;
    host.setParameter (vst3Id (edited), edit);
    if (queuedAgain.has_value())
    {
        host.renderBlock();
        host.queueForNextBlock ({{host.programParameter(), *queuedAgain}});
    }
    for (int i = 0; i < 3; ++i)
    {
        host.renderBlock();
        host.pump();
    }
    expected[edited] = edit;
    SCOPED_TRACE (queuedAgain.has_value() ? "after an edit and the same program queued again"
                                          : "after an edit of the host's");
    expectEveryoneHolding (host, program, expected);
}
} // namespace

// The host passes a program in a block's input queue alone, between its own values of the master volume (before it)
// and the reverb mix (after it), with the transport playing or stopped, in the first block of the plug-in's or after a
// few. The program is applied at that block's start (what it changed is that block's output, which the host takes into
// its copy) under the queue's two values. Later the host edits a value on its UI thread and queues the same program
// again: the current one, it changes nothing.
TEST (Vst3HostPicks, AProgramInABlocksInputQueueIsAppliedAtItsStartUnderTheQueuesValues)
{
    const juce::String program = "Full Band";
    const auto programsOwn = valuesOfProgram (program);
    ASSERT_TRUE (unlikeTheHostsTwo (programsOwn));

    for (const bool playing : {true, false})
        for (const bool firstBlock : {false, true})
        {
            SCOPED_TRACE (juce::String (playing ? "transport playing" : "transport stopped") +
                          (firstBlock ? ", the plug-in's first block" : ", after a few blocks"));
            RecordingVst3Host::Options options;
            options.transportPlaying = playing;
            RecordingVst3Host host (options);
            ASSERT_TRUE (host.isOpen()) << host.error();
            const auto pick = host.programValue (program);
            ASSERT_GE (pick, 0.0);
            if (!firstBlock)
                playAFewBlocks (host);

            host.queueForNextBlock ({{vst3Id ("masterVolume"), hostsVolume},
                                     {host.programParameter(), pick},
                                     {vst3Id ("rvMix"), hostsReverb}});
            host.renderBlock();
            expectTheProgramAndThenAnEditKept (host, program, programsOwn, pick);
            host.close();
        }
}

// The host sets the edit controller's Program parameter on its audio thread right before a block, as Ardour turns a
// MIDI program change into it, and passes it in that block's input queue too, between its own automation of the master
// volume and the reverb mix. The pick call allocates nothing and takes no lock; the process call allocates nothing and
// takes no lock in code of the plug-in's own (JUCE's wrapper locks around every block, and the framework locks once or
// twice for each value that changes on the audio thread, pick or not). The program is applied once, at that block's
// start, under the host's two values, and an edit after it stays.
TEST (Vst3HostPicks, AProgramSetOnTheAudioThreadBeforeABlockIsAppliedThereWithoutAllocatingOrLocking)
{
    const juce::String program = "Modern Pulse Pad";
    const auto programsOwn = valuesOfProgram (program);
    ASSERT_TRUE (unlikeTheHostsTwo (programsOwn));

    RecordingVst3Host host;
    ASSERT_TRUE (host.isOpen()) << host.error();
    const auto pick = host.programValue (program);
    ASSERT_GE (pick, 0.0);
    playAFewBlocks (host);

    // The counters see what the plug-in does inside its own code: a save allocates there, and takes its own lock.
    const auto save = host.saveCost();
    ASSERT_GT (save.allocations, 0) << "the allocation counter does not see the plug-in's allocations";
    ASSERT_GT (locksOfItsOwn (save).size(), 0)
        << "the lock counter sees none of the plug-in's own locks in a save (" << save.locks << " locks)";

    host.queueForNextBlock ({{vst3Id ("masterVolume"), hostsVolume}});
    host.setParametersOnAudioThread ({{host.programParameter(), pick}});
    host.queueForNextBlock ({{vst3Id ("rvMix"), hostsReverb}});
    host.measureNextBlock();
    host.renderBlock();
    const auto pickCall = host.lastPickCost(), processCall = host.lastProcessCost();
    EXPECT_EQ (pickCall.allocations, 0) << "the pick on the audio thread allocated";
    EXPECT_EQ (pickCall.locks, 0) << "the pick on the audio thread took locks, of its own in:\n"
                                  << firstLines (locksOfItsOwn (pickCall));
    EXPECT_EQ (processCall.allocations, 0) << "the block that applied the pick allocated";
    ASSERT_GE (processCall.locks, 0);
    const auto ownLocks = locksOfItsOwn (processCall);
    EXPECT_TRUE (ownLocks.isEmpty()) << "the block that applied the pick took " << ownLocks.size()
                                     << " locks in the plug-in's own code:\n"
                                     << firstLines (ownLocks);
    expectTheProgramAndThenAnEditKept (host, program, programsOwn, std::nullopt);
    host.close();
}

// A host built on JUCE 7.0.1's VST3 hosting (Carla 2.5.9) that picks a program and sets two values from a thread other
// than its JUCE message thread: the three reach the processor in one block's input queue in the order of their indices
// (the two values first, the program last), and the edit controller at a turn of its message thread, in the same order:
// after that block, or while the block is still applying the program. The program sounds with the host's two values,
// and stays so once the controller has them.
TEST (Vst3HostPicks, AProgramQueuedAfterTwoValuesAndHandedToTheControllerLaterKeepsTheHostsValues)
{
    const juce::String program = "Echo Lead";
    const auto programsOwn = valuesOfProgram (program);
    ASSERT_TRUE (unlikeTheHostsTwo (programsOwn));
    const auto expected = withTheHostsTwo (programsOwn);

    for (const bool whileTheBlockApplies : {false, true})
    {
        SCOPED_TRACE (whileTheBlockApplies ? "handed to the controller while the block applies the program"
                                           : "handed to the controller after the block");
        RecordingVst3Host host;
        ASSERT_TRUE (host.isOpen()) << host.error();
        const auto pick = host.programValue (program);
        ASSERT_GE (pick, 0.0);
        playAFewBlocks (host);

        const std::vector<std::pair<ParamID, double>> inIndexOrder{
            {vst3Id ("masterVolume"), hostsVolume}, {vst3Id ("rvMix"), hostsReverb}, {host.programParameter(), pick}};
        host.queueForNextBlock (inIndexOrder);
        if (whileTheBlockApplies)
        {
            // The block tells the framework's listeners of each value the program sets, trying their locks: it is
            // held at the first of those tries while the controller takes the three.
            const bool held = renderHeldAtItsFirstTry (host, [&] { host.handToController (inIndexOrder); });
            ASSERT_TRUE (held) << "the block never told a listener";
            host.pump();
        }
        else
        {
            host.renderBlock();
            host.pump();
            {
                SCOPED_TRACE ("after the block");
                expectEveryoneHolding (host, program, expected);
            }
            host.handToController (inIndexOrder);
        }
        for (int i = 0; i < 3; ++i)
        {
            host.renderBlock();
            host.pump();
        }
        SCOPED_TRACE ("after the controller took the three");
        expectEveryoneHolding (host, program, expected);
        host.close();
    }
}

// A host that sets each pick on the controller and passes it in a block's input queue as well, where a block that
// comes late brings an older pick after a newer one took effect through the controller: the newer one stays, and the
// older one's echo changes nothing.
TEST (Vst3HostPicks, AnOlderPicksEchoInALateBlockUndoesNoNewerPick)
{
    RecordingVst3Host host;
    ASSERT_TRUE (host.isOpen()) << host.error();
    const auto fullBand = host.programValue ("Full Band"), echoLead = host.programValue ("Echo Lead");
    ASSERT_GE (fullBand, 0.0);
    ASSERT_GE (echoLead, 0.0);
    playAFewBlocks (host);

    host.handToController ({{host.programParameter(), fullBand}});
    host.handToController ({{host.programParameter(), echoLead}});
    host.queueForNextBlock ({{host.programParameter(), fullBand}});
    host.renderBlock();
    host.pump();
    EXPECT_EQ (currentPresetName (host), "Echo Lead") << "the older pick's echo took effect";
    host.queueForNextBlock ({{host.programParameter(), echoLead}});
    host.renderBlock();
    host.pump();
    expectEveryoneHolding (host, "Echo Lead", valuesOfProgram ("Echo Lead"), HostCopyOfTheProgram::none);
    host.close();
}

// A host built on JUCE 7.0.1's VST3 hosting (Carla 2.5.9) picks a program from its list and sets two values the
// program sets as well, at once: the three go into its own copy alone. The next block brings the program; the values
// it changes go out with that block to a dispatcher, which the host's UI thread hands the controller at its next turn,
// with the program, in the order of their indexes. That turn comes before the block that sends the two values, or
// after it. The host keeps no report in its copy. The two values play, are saved and stay in the host's copy; the
// program's others play and are saved, and the controller holds what plays.
TEST (Vst3HostPicks, TwoValuesSetRightAfterAProgramInJuce701sHostingStayThoughItsTurnHandsOverTheProgramsAfterThem)
{
    for (const char* program : {"Full Band", "Pipe Dream", "Sub Bass"})
        for (const bool turnFirst : {true, false})
        {
            SCOPED_TRACE (juce::String (program) +
                          (turnFirst ? ": the host's turn before the block that sends the two values"
                                     : ": the block that sends the two values before the host's turn"));
            auto expected = valuesOfProgram (program);
            ASSERT_FALSE (expected.empty());
            ASSERT_TRUE (std::abs (expected.at ("masterVolume") - hostsVolume) > 0.01 ||
                         std::abs (expected.at ("rvMix") - hostsReverb) > 0.01)
                << "the program sets neither value";
            expected = withTheHostsTwo (expected);

            RecordingVst3Host::Options options;
            options.handsOverLikeJuce701 = true;
            options.keepsReports = false;
            options.transportPlaying = false;
            RecordingVst3Host host (options);
            ASSERT_TRUE (host.isOpen()) << host.error();
            const auto pick = host.programValue (program);
            ASSERT_GE (pick, 0.0);
            playAFewBlocks (host);

            host.setParameter (host.programParameter(), pick);
            host.renderBlock();
            host.setParameter (vst3Id ("masterVolume"), hostsVolume);
            host.setParameter (vst3Id ("rvMix"), hostsReverb);
            if (!turnFirst)
                host.renderBlock();
            for (int i = 0; i < 4; ++i)
            {
                host.pump();
                host.renderBlock();
            }
            host.pump();

            const auto state = pluginState (host);
            ASSERT_NE (state, nullptr);
            EXPECT_EQ (presetNameIn (*state), program);
            auto wrong = valuesNotAsExpected (*state, expected);
            EXPECT_TRUE (wrong.isEmpty()) << "the plug-in: " << wrong.size() << " values differ:\n"
                                          << firstLines (wrong);
            EXPECT_NEAR (host.heldValue (vst3Id ("masterVolume")), hostsVolume, sameValue) << "the host's copy";
            EXPECT_NEAR (host.heldValue (vst3Id ("rvMix")), hostsReverb, sameValue) << "the host's copy";
            wrong = valuesTheControllerHoldsWrong (host);
            EXPECT_TRUE (wrong.isEmpty()) << "the controller: " << wrong.size() << " values differ:\n"
                                          << firstLines (wrong);
            host.close();
        }
}

// A host with several DSP threads runs an instance on whichever is free (Ardour's process graph): a MIDI program
// change is set on the edit controller on a thread that has run no block of this plug-in yet, right before the block
// it runs there. The pick call allocates nothing and takes no lock, as on the thread that ran the blocks before; the
// program takes effect with that block.
TEST (Vst3HostPicks, AProgramPickedOnAnAudioThreadBeforeItsFirstBlockOfThePlugInNeitherAllocatesNorLocks)
{
    const juce::String program = "Modern Pulse Pad";
    RecordingVst3Host host;
    ASSERT_TRUE (host.isOpen()) << host.error();
    const auto pick = host.programValue (program);
    ASSERT_GE (pick, 0.0);
    playAFewBlocks (host);

    host.setParametersOnAudioThread ({{host.programParameter(), pick}});
    host.measureNextBlock();
    host.renderBlockOnAFreshThread();
    const auto pickCall = host.lastPickCost();
    EXPECT_EQ (pickCall.allocations, 0) << "the pick allocated";
    EXPECT_EQ (pickCall.locks, 0) << "the pick took locks";
    host.pump();
    expectEveryoneHolding (host, program, valuesOfProgram (program));
    host.close();
}

// While its transport plays, a host sets values through the controller (they reach the processor with its next block),
// then loads a state before any block comes, as pluginval's state restoration test does on a plug-in it has played: the
// controller holds the state's values, not the host's values the state replaced, whether the state holds another value
// or the one the processor held.
TEST (Vst3HostPicks, AStateTheHostLoadsReplacesItsValuesStillOnTheirWay)
{
    RecordingVst3Host host;
    ASSERT_TRUE (host.isOpen()) << host.error();
    playAFewBlocks (host);
    const auto saved = host.componentState();
    const auto state = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (state, nullptr);
    const auto values = valuesIn (*state);

    const juce::StringArray set{"region", "p1Enabled", "masterVolume", "rvMix"};
    for (const auto& id : set)
        host.setParameter (vst3Id (id), values.at (id) < 0.5 ? 0.7 : 0.2);
    ASSERT_TRUE (host.restoreComponentState (saved));
    for (const auto& id : set)
        EXPECT_NEAR (host.controllerValue (vst3Id (id)), values.at (id), sameValue) << id;
    host.close();
}
