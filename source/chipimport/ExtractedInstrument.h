#pragma once

#include "processor/StepSequenceData.h"

#include <juce_core/juce_core.h>

namespace vesk
{

/** One instrument found in a song's 2A03 writes: a named note shape on one channel, with the note's first
    duty, volume and pitch and its volume, pitch and duty macros. */
struct ExtractedInstrument
{
    juce::String name;
    int channel = 0; // 0 pulse 1, 1 pulse 2, 2 triangle, 3 noise
    int duty = 0;
    int volume = 0;
    float basePitch = 0.0f; // note number, 69 = 440 Hz; 0 for noise
    StepSequenceData seq;
};

} // namespace vesk
