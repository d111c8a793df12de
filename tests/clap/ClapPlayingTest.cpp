#include <gtest/gtest.h>

#include "../support/LevelScenarios.h"
#include "../support/PlayingScenarios.h"
#include "ClapPlayer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
std::unique_ptr<vesk::test::ClapPlayer> makePlayer()
{
    return std::make_unique<vesk::test::ClapPlayer> (scenarios::rate, (std::uint32_t)scenarios::blockSize);
}

// The host's audio thread renders block after block while its main thread turns its loop, until `done` holds
// on the main thread (within minutes); false if it never did.
bool renderOnAnAudioThreadUntil (vesk::test::ClapPlayer& player, const std::function<bool()>& done)
{
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            while (!stop.load())
            {
                player.render (1.0 / scenarios::rate);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    bool reached = false;
    while (!reached && std::chrono::steady_clock::now() < end)
    {
        player.idle (1);
        reached = blocks.load() >= 2 && done();
    }
    stop.store (true);
    audio.join();
    return reached;
}
} // namespace

TEST (ClapPlaying, NoteSoundsAtPitchAndDecaysAfterNoteOff)
{
    scenarios::noteSoundsAtPitchAndDecaysAfterNoteOff (makePlayer);
}

TEST (ClapPlaying, SustainPedalHoldsTheNote)
{
    scenarios::sustainPedalHoldsTheNote (makePlayer);
}

TEST (ClapPlaying, UserControllerMappingChangesItsTarget)
{
    scenarios::userControllerMappingChangesItsTarget (makePlayer);
}

TEST (ClapPlaying, HostTempoChangeMovesTheSyncedDelay)
{
    scenarios::hostTempoChangeMovesTheSyncedDelay (makePlayer);
}

TEST (ClapPlaying, SilentUntilTheFirstNote)
{
    scenarios::silentUntilTheFirstNote (makePlayer);
}

TEST (ClapPlaying, HostResetSilences)
{
    scenarios::hostResetSilences (makePlayer);
}

TEST (ClapPlaying, IdleLevelChangesStaySilent)
{
    scenarios::idleLevelChangesStaySilent (makePlayer);
}

TEST (ClapPlaying, IdleAutomationOfEveryLevelStaysSilent)
{
    scenarios::idleAutomationOfEveryLevelStaysSilent (makePlayer);
}

TEST (ClapPlaying, HeldNoteMasterVolumeScalesWithoutAStep)
{
    scenarios::heldNoteMasterVolumeScalesWithoutAStep (makePlayer);
}

// A CLAP host bypasses a plug-in without a bypass parameter by not processing it: the events meanwhile
// never reach it.
TEST (ClapPlaying, NoteEndedWhileNotProcessingStaysEnded)
{
    auto make = [] (int block)
    { return std::make_unique<vesk::test::ClapPlayer> (scenarios::rate, (std::uint32_t)block); };
    auto stop = [] (vesk::test::ClapPlayer& p) { p.clapPlugin()->stopProcessing (p.clapPlugin()); };
    auto start = [] (vesk::test::ClapPlayer& p) { EXPECT_TRUE (p.clapPlugin()->startProcessing (p.clapPlugin())); };
    {
        SCOPED_TRACE ("processing stopped and started");
        scenarios::noteEndedInAPauseStaysEnded (make, stop, start, false);
    }
    {
        SCOPED_TRACE ("deactivated and activated");
        scenarios::noteEndedInAPauseStaysEnded (
            make, [] (vesk::test::ClapPlayer&) {}, [] (vesk::test::ClapPlayer& p) { p.reactivate(); }, false);
    }
}

// Controllers arrive on the host's audio thread and change their parameters at the end of the block that brought
// them, which reports the new values to the host as its output events, whichever of timers, file descriptors or only
// the callbacks that the plug-in asks for its main loop offers. Nothing calls the host off its main thread.
TEST (ClapPlaying, ControllersReachTheHostWithTheBlockThatBroughtThem)
{
    struct Controller
    {
        int number, value;
        const char* parameter;
    };
    for (const auto& kind : vesk::test::hostMainLoopKinds)
    {
        SCOPED_TRACE (kind.name);
        vesk::test::ClapPlayer player (scenarios::rate, (std::uint32_t)scenarios::blockSize, kind.mainLoop);
        ASSERT_TRUE (player.ready()) << player.error;
        const auto& host = player.testHost();
        player.set ("userCC1Num", 1.0);
        player.set ("userCC1Target", 11.0); // rvMix
        ASSERT_TRUE (renderOnAnAudioThreadUntil (player, [] { return true; }));
        ASSERT_EQ (player.get ("userCC1Target"), 11.0);

        // CC74 drives the filter cutoff; CC1 the reverb mix through the user mapping.
        for (const auto& c : {Controller{74, 20, "fltCutoff"}, Controller{1, 100, "rvMix"}})
        {
            SCOPED_TRACE (c.parameter);
            const auto before = player.get (c.parameter);
            const auto reportedBefore = player.reportedValueEvents;
            player.controller (c.number, c.value);
            player.render (1.0 / scenarios::rate);
            EXPECT_GT (player.reportedValueEvents, reportedBefore) << "the block reported no value";
            EXPECT_NE (player.get (c.parameter), before);
        }
        EXPECT_EQ (host.offMainThreadCalls(), std::vector<std::string>{});
    }
}
