#pragma once

#include "chipimport/Cpu6502.h"
#include "chipimport/VgmCommand.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk
{

/** Loads an NSF module and runs its songs on the 6502 emulation, recording every write to the 2A03
    registers $4000-$4017 as a time-stamped VgmCommand. Renders no audio. One player serves one file. */
class NsfPlayer
{
public:
    /** Cycle budget of one INIT call and of one PLAY call. */
    static constexpr uint64_t initCycleBudget = 4000000;
    static constexpr uint64_t playCycleBudget = 200000;
    /** Bounds on everything this player captures from one module, whatever its code does. */
    static constexpr uint64_t totalCycleBudget = 1000000000;
    static constexpr size_t maxCapturedWrites = 2000000;
    /** Largest program image, and with it the largest file that is read. */
    static constexpr size_t maxImageBytes = 1048576;
    static constexpr size_t headerBytes = 128;
    static constexpr size_t bankBytes = 4096;

    NsfPlayer() = default;

    bool load (const juce::File& file);
    bool loadData (const void* data, size_t size);

    /** Runs INIT for `song` (0-based) and then `frames` PLAY calls, appending the register writes to `out`
        from `startTime` (samples at 44,100 Hz) on; returns the time at which the next song should start. */
    uint64_t captureSong (int song, int frames, std::vector<VgmCommand>& out, uint64_t startTime);

    uint8_t busRead (uint16_t address) const
    {
        if (address >= 0x8000)
        {
            const int count = bankCount > 0 ? bankCount : 1;
            const int number = banks[(size_t)((address - 0x8000) >> 12)];
            const auto bank = (size_t)(number < count ? number : number % count); // skips the division mostly

            const size_t index = bank * bankBytes + (address & 0x0FFFu);
            return index < image.size() ? image[index] : 0;
        }
        if (address < 0x2000)
            return ram[address & 0x07FFu];
        if (address >= 0x6000)
            return wram[(size_t)(address - 0x6000)];
        return address == 0x4015 ? 0x0F : 0;
    }

    void busWrite (uint16_t address, uint8_t value);

    juce::String title;
    juce::String artist;
    juce::String rightsHolder;
    int songCount = 0;
    int startSong = 1;
    int rate = 60;
    bool hasExpansion = false;
    juce::String error;
    uint16_t loadAddress = 0;
    uint16_t initAddress = 0;
    uint16_t playAddress = 0;
    bool banked = false;
    std::array<uint8_t, 8> initialBanks{};
    std::array<uint8_t, 2048> ram{};
    std::array<uint8_t, 8192> wram{};
    std::vector<uint8_t> image;
    int bankCount = 0;
    std::array<uint8_t, 8> banks{};
    Cpu6502 cpu;
    std::vector<VgmCommand>* capture = nullptr;
    uint64_t captureTime = 0;

    /** Emulated cycles that all songs of this module may spend together. */
    uint64_t cycleBudget = totalCycleBudget;
    /** Totals over every song captured since the module was loaded: records appended (the silencing writes
        at each song's end included), writes made by the module's own code, and emulated cycles. */
    size_t capturedWrites = 0;
    size_t moduleWrites = 0;
    uint64_t cyclesSpent = 0;

private:
    // The processor's bus functions point back at this player, so a copy would drive the original.
    JUCE_DECLARE_NON_COPYABLE (NsfPlayer)

    bool runRoutine (uint16_t address, uint8_t regA, uint64_t budget);
    bool appendWrite (uint8_t reg, uint8_t value);
};

} // namespace vesk
