#pragma once

#include "processor/BrennikProcessor.h"

// What the processor benchmarks share: the host's format and the Classic set-up.
namespace benchsetup
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

inline void setParam (BrennikProcessor& p, const char* id, float plainValue)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// Prepared for 48 kHz and 512-sample blocks, in Layer mode (one note on every enabled slot) with
// all eight Classic channels on.
inline void prepareClassicAllChannels (BrennikProcessor& p)
{
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    setParam (p, "midiMode", 3.0f);
    for (const char* id : {"p1Enabled", "p2Enabled", "triEnabled", "noiseEnabled", "dpcmEnabled", "dpcmLoop",
                           "vrc6Enabled", "vrc6P1Enabled", "vrc6P2Enabled", "vrc6SawEnabled"})
        setParam (p, id, 1.0f);
}
} // namespace benchsetup
