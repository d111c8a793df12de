#pragma once

#include "engine/ApuMixer.h"
#include "engine/DpcmChannel.h"
#include "engine/NoiseChannel.h"
#include "engine/PulseChannel.h"
#include "engine/TriangleChannel.h"
#include "engine/Vrc6PulseChannel.h"
#include "engine/Vrc6SawChannel.h"

namespace vesk
{

// The Classic engine's sound chip: the five 2A03 voices with their frame sequencer and mixer, and the three
// VRC6 voices. Renders the eight voices separately in channel order.
class Apu
{
public:
    static constexpr int numOutputs = 8;

    Apu();

    void reset();
    void setSampleRate (double sr);
    void setRegion (bool isNtsc);
    void processIndividual (float* out);

    PulseChannel pulse1{0};
    PulseChannel pulse2{1};
    TriangleChannel triangle;
    NoiseChannel noise;
    DpcmChannel dpcm;
    ApuMixer mixer;
    Vrc6PulseChannel vrc6Pulse1;
    Vrc6PulseChannel vrc6Pulse2;
    Vrc6SawChannel vrc6Saw;
    bool vrc6Enabled = false;
    float vrc6Pulse1Mix = 1.0f;
    float vrc6Pulse2Mix = 1.0f;
    float vrc6SawMix = 1.0f;
    double sampleRate = 44100.0;
    bool ntsc = true;
    float masterVolume = 0.8f;
    double frameAccumulator = 0.0;
    double frameStep = 240.0 / 44100.0;
    int frameCounterStep = 0;

private:
    double frameRate() const { return ntsc ? 240.0 : 200.0; }
    void clockFrameSequencer();
};

} // namespace vesk
