#pragma once

#include "engine/ChipOscillator.h"
#include "engine/Portamento.h"
#include "engine/VoiceEnvelope.h"
#include "engine/VoiceFilter.h"

#include <cstdint>

namespace vesk
{

// One voice of the Modern engine: two banks of unison oscillators with cross-modulation,
// drive, a state-variable filter with its envelope, and the amplitude envelope.
class ModernVoice
{
public:
    static constexpr int maxUnison = 7;

    ChipOscillator oscA[maxUnison];
    ChipOscillator oscB[maxUnison];
    VoiceEnvelope ampEnv;
    VoiceFilter filter;
    VoiceEnvelope filterEnv;
    Portamento glide;
    float cutoff = 12000.0f;
    float resonance = 0.1f;
    float filterEnvAmount = 0.0f;
    float keyTracking = 0.0f;
    float velocityToFilter = 0.0f;
    float noteVelocity = 0.0f;
    ChipWaveform waveformA = Pulse50;
    ChipWaveform waveformB = Pulse50;
    bool oscAEnabled = true;
    bool oscBEnabled = false;
    float oscBLevel = 0.8f;
    float oscBDetune = 0.0f;
    int crossMode = 0; // 0 Off, 1 Ring, 2 Sync, 3 FM
    float crossAmount = 0.0f;
    int unisonCount = 1;
    float unisonDetune = 0.0f;
    float detuneRatios[maxUnison] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float oscBRatio = 1.0f;
    float baseFrequency = 440.0f;
    float velocity = 1.0f;
    int note = -1;
    int64_t age = 0;
    float pitchBendRatio = 1.0f;
    float slide = 0.5f;
    float pressure = 0.0f;
    bool mpeActive = false;
    float smoothedOscBLevel = 0.0f;
    float smoothedPressureGain = 1.0f;

    void setSampleRate (double sr) noexcept;
    void setWaveform (ChipWaveform w) noexcept;
    void setWaveformB (ChipWaveform w) noexcept;
    void setOscAEnabled (bool on) noexcept { oscAEnabled = on; }
    void setOscBEnabled (bool on) noexcept { oscBEnabled = on; }
    void setOscBLevel (float level) noexcept { oscBLevel = level; }
    void setOscBDetune (float semitones) noexcept;
    void setUnisonCount (int n) noexcept;
    void setUnisonDetune (float cents) noexcept;
    void setAdsr (float attack, float decay, float sustain, float release) noexcept;
    void setFilterAdsr (float attack, float decay, float sustain, float release) noexcept;
    void setPortamento (bool enabled, float seconds) noexcept;
    void setFilter (float cutoffHz, float resonance, VoiceFilter::Type type, float envAmount, float keyTrack,
                    float velAmount) noexcept;

    void noteOn (int note, float velocity, float frequencyHz) noexcept;
    void noteOff() noexcept;
    void reset() noexcept;
    void updateOscFrequencies() noexcept;

    bool isIdle() const noexcept { return ampEnv.stage == VoiceEnvelope::Idle; }

    float process() noexcept;

    // tanh within 3e-7, for the drive stage (the library's tanhf costs several times more).
    static float fastTanh (float x) noexcept;

    // The frequency of unison copy k of `count` for a slot tuned to hz.
    static float unisonFrequency (float hz, int k, int count, const float* ratios) noexcept
    {
        return count == 1 ? hz : hz * ratios[k];
    }

    // One unison copy's contribution: oscillator outputs a and b, b's level bLevel.
    static float crossMix (int mode, float amount, float a, float b, float bLevel) noexcept
    {
        const float bs = bLevel * b;
        switch (mode)
        {
            case 1:
                return a + bs + amount * (2.0f * a * b - bs);
            case 2:
                return a + (0.3f + 0.7f * amount) * bs;
            default:
                return a + bs;
        }
    }

private:
    template <int> friend class ModernVoiceLanes;

    void refreshDetuneRatios() noexcept;

    float unisonNorm = 1.0f; // 1 / sqrt(unisonCount), kept with the detune ratios
};

} // namespace vesk
