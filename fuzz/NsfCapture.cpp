// Any byte sequence given to the NSF loader loads or is refused; a loaded module's first song is captured
// within the player's cycle budgets and write cap.
#include "chipimport/NsfPlayer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    vesk::NsfPlayer player;
    if (!player.loadData (data, size))
    {
        if (player.error.isEmpty())
            std::abort();
        return 0;
    }

    // A short song and a small overall budget keep each input quick.
    constexpr int frames = 16;
    player.cycleBudget = 250000;
    std::vector<vesk::VgmCommand> commands;
    const uint64_t next = player.captureSong (0, frames, commands, 0);

    const uint64_t frameLength = 44100u / (uint64_t)std::max (player.rate, 1);
    if (next != 0 && next != (frames + 1) * frameLength)
        std::abort();
    if (commands.size() > vesk::NsfPlayer::maxCapturedWrites || player.capture != nullptr)
        std::abort();
    if (player.cyclesSpent > player.cycleBudget + 16)
        std::abort();
    for (const auto& command : commands)
        if (command.type != vesk::VgmCommand::ApuWrite || command.reg > 0x17)
            std::abort();
    return 0;
}
