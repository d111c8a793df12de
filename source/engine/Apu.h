#pragma once

#include <array>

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
    // numSamples samples, eight outputs each in channel order (out[n * numOutputs + channel]); the same output as
    // numSamples calls of processIndividual. Renders each voice in runs between the frame clocks.
    void processBlock (float* out, int numSamples);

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
    template <typename Levels> void renderVoices (float* out, int numSamples, Levels& levels);
    void prepareDpcmOutputs();

    // The DPCM voice's output for every counter level at the gain and volume they were built for.
    std::array<float, 256> dpcmOutputs{};
    float dpcmOutputsGain = 0.0f;
    float dpcmOutputsVolume = -1.0f;
};

} // namespace vesk
