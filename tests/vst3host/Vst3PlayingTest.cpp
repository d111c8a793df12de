#include "Vst3Player.h"
#include "support/LevelScenarios.h"

#include <gtest/gtest.h>

namespace
{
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
