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
    // pitch, when given, holds for each sample and output, in the layout of out, the frequency to set on that voice
    // before the sample, or keepFrequency; only the tone voices (outputs 0, 1, 2, 5, 6, 7) take one, and only those
    // with their bit set in pitched (1 << output). The output is then that of setPitch before each sample's
    // processIndividual.
    void processBlock (float* out, int numSamples, const float* pitch = nullptr, unsigned pitched = 0);
    // What each output puts out while its voice rests (no note sounding, the DPCM counter standing still), at the
    // current settings; the same values processIndividual gives for a resting voice.
    void restingLevels (float* out);
    // Sets the frequencies that one sample's numOutputs entries give on the tone voices.
    void setPitch (const float* pitch);
    // Sets one tone voice's frequency by its output; other outputs ignore it.
    void setVoiceFrequency (int output, float hz);

    // In a pitch list: the voice's frequency stays as it is.
    static constexpr float keepFrequency = -1.0f;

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
    template <typename Levels>
    void renderVoices (float* out, int numSamples, Levels& levels, const float* pitch, unsigned pitched);
    template <typename Voice, typename Level>
    void renderVoice (Voice& voice, float* out, int numSamples, Level& level, const float* pitch);
    void prepareDpcmOutputs();

    // The DPCM voice's output for every counter level at the gain and volume they were built for.
    std::array<float, 256> dpcmOutputs{};
    float dpcmOutputsGain = 0.0f;
    float dpcmOutputsVolume = -1.0f;
};

} // namespace vesk
