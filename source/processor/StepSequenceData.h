#pragma once

#include <array>

namespace vesk
{
// One channel's step-sequencer macro: volume, pitch and duty lanes of 64 steps each.
struct StepSequenceData
{
    static constexpr int maxSteps = 64;

    StepSequenceData() noexcept;

    std::array<int, maxSteps> vol;
    std::array<int, maxSteps> pitch;
    std::array<int, maxSteps> duty;
    int numVol = 0;
    int numPitch = 0;
    int numDuty = 0;
    bool volLoop = false;
    bool pitchLoop = false;
    bool dutyLoop = false;

    bool operator== (const StepSequenceData& other) const noexcept;
    bool operator!= (const StepSequenceData& other) const noexcept { return !(*this == other); }

    // Copies for the sequence-counter handover between a writer thread and the audio thread:
    // every field of the shared record is accessed as a relaxed atomic, the private copy plainly.
    void loadSharedFrom (const StepSequenceData& shared) noexcept;
    void storeSharedFrom (const StepSequenceData& source) noexcept;
};
} // namespace vesk
