#pragma once

#include <array>
#include <cstddef>

#include <juce_core/juce_core.h>

namespace vesk
{
// One channel's step-sequencer macro: volume, pitch and duty lanes of 64 steps each, with their own
// lengths and loop flags.
struct StepSequenceData
{
    static constexpr int maxSteps = 64;

    StepSequenceData() noexcept { reset(); }

    void reset() noexcept
    {
        vol.fill (15);
        pitch.fill (0);
        duty.fill (0);
        numVol = numPitch = numDuty = 0;
        volLoop = pitchLoop = dutyLoop = false;
    }

    bool hasSteps() const noexcept { return numVol > 0 || numPitch > 0 || numDuty > 0; }

    std::array<int, maxSteps> vol{};
    std::array<int, maxSteps> pitch{};
    std::array<int, maxSteps> duty{};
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

// Appends one "StepSeq" element per channel (of the eight at data) that has any lane length.
void writeStepSeqXml (juce::XmlElement& parent, const StepSequenceData* data);

// Resets the eight sequences at data and fills them from the "StepSeq" children of parent;
// true when at least one element named a valid channel.
bool readStepSeqXml (const juce::XmlElement& parent, StepSequenceData* data);
} // namespace vesk
