#include <gtest/gtest.h>

#include "../support/LevelScenarios.h"
#include "../support/PlayingScenarios.h"
#include "ClapPlayer.h"

namespace
{
std::unique_ptr<vesk::test::ClapPlayer> makePlayer()
{
    return std::make_unique<vesk::test::ClapPlayer> (scenarios::rate, (std::uint32_t)scenarios::blockSize);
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
