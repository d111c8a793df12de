#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
// One channel's step-sequencer macro: volume, pitch and duty lanes with their own
// lengths and loop flags.
struct StepSequenceData
{
    static constexpr int maxSteps = 64;

    StepSequenceData() { reset(); }

    void reset()
    {
        for (int i = 0; i < maxSteps; ++i)
        {
            vol[(size_t)i] = 15;
            pitch[(size_t)i] = 0;
            duty[(size_t)i] = 0;
        }
        numVol = numPitch = numDuty = 0;
        volLoop = pitchLoop = dutyLoop = false;
    }

    bool hasSteps() const { return numVol > 0 || numPitch > 0 || numDuty > 0; }

    std::array<int, maxSteps> vol{};
    std::array<int, maxSteps> pitch{};
    std::array<int, maxSteps> duty{};
    int numVol = 0;
    int numPitch = 0;
    int numDuty = 0;
    bool volLoop = false;
    bool pitchLoop = false;
    bool dutyLoop = false;
};

// Appends one "StepSeq" element per channel (of the eight at data) that has any lane length.
void writeStepSeqXml (juce::XmlElement& parent, const StepSequenceData* data);

// Resets the eight sequences at data and fills them from the "StepSeq" children of parent;
// true when at least one element named a valid channel.
bool readStepSeqXml (const juce::XmlElement& parent, StepSequenceData* data);
} // namespace vesk
