/*
 * Runs the shared level scenarios against the built plug-in loaded through a VST3 host. Each test
 * hands its scenario a factory that makes a new Vst3Player, so the same checks can run against
 * this hosting path. The bypass test also passes the switches that put the plug-in into bypass and
 * take it out again.
 */
#include "Vst3Player.h"
#include "support/LevelScenarios.h"

#include <gtest/gtest.h>

namespace
{
// Each call builds a separate player, so a scenario can make as many as it needs.
std::unique_ptr<vst3test::Vst3Player> makePlayer()
{
    return std::make_unique<vst3test::Vst3Player>();
}
} // namespace

TEST (Vst3Playing, NoteSoundsAtPitchAndDecaysAfterNoteOff)
{
    scenarios::noteSoundsAtPitchAndDecaysAfterNoteOff (makePlayer);
}

TEST (Vst3Playing, SustainPedalHoldsTheNote)
{
    scenarios::sustainPedalHoldsTheNote (makePlayer);
}

TEST (Vst3Playing, UserControllerMappingChangesItsTarget)
{
    scenarios::userControllerMappingChangesItsTarget (makePlayer);
}

TEST (Vst3Playing, HostTempoChangeMovesTheSyncedDelay)
{
    scenarios::hostTempoChangeMovesTheSyncedDelay (makePlayer);
}

TEST (Vst3Playing, SilentUntilTheFirstNote)
{
    scenarios::silentUntilTheFirstNote (makePlayer);
}

TEST (Vst3Playing, HostResetSilences)
{
    scenarios::hostResetSilences (makePlayer);
}

TEST (Vst3Playing, IdleLevelChangesStaySilent)
{
    scenarios::idleLevelChangesStaySilent (makePlayer);
}

TEST (Vst3Playing, IdleAutomationOfEveryLevelStaysSilent)
{
    scenarios::idleAutomationOfEveryLevelStaysSilent (makePlayer);
}

TEST (Vst3Playing, HeldNoteMasterVolumeScalesWithoutAStep)
{
    scenarios::heldNoteMasterVolumeScalesWithoutAStep (makePlayer);
}

// Set as a host sets it, the bypass parameter goes with the next block, and the MIDI of the blocks
// while it is on reaches the plug-in.
TEST (Vst3Playing, NoteEndedDuringABypassStaysEnded)
{
    // This factory forwards the block number it is given to the player's constructor. The next two
    // lambdas turn bypass on and then off, in that order, through the player.
    scenarios::noteEndedInAPauseStaysEnded ([] (int block) { return std::make_unique<vst3test::Vst3Player> (block); },
                                            [] (vst3test::Vst3Player& p) { p.bypass (true); },
                                            [] (vst3test::Vst3Player& p) { p.bypass (false); }, true);
}
