#pragma once

#include "engine/ModernVoice.h"

#include <emmintrin.h>

#include <cstdint>

namespace vesk
{

// The per-sample state of four Modern voices side by side, one voice per lane, stored as
// structure of arrays so that oscillators, envelopes, cutoff, drive and filter of all four
// run in the same SSE2 instructions. A voice is loaded from its ModernVoice, stepped here
// for any number of samples, and stored back; in between the lanes hold its state.
class ModernVoiceLanes
{
public:
    static constexpr int width = 4;

    ModernVoiceLanes() noexcept;

    // Takes over the state of a sounding voice; clear() leaves the lane silent and unused.
    void load (int lane, const ModernVoice& voice) noexcept;
    void clear (int lane) noexcept;
    // Writes the lane's state back into the voice it was loaded from.
    void store (int lane, ModernVoice& voice) const noexcept;
    bool isLoaded (int lane) const noexcept { return loaded[lane] != 0; }

    // Oscillator pitch multiplier of the copies in use of every sounding lane.
    void setPitchMultiplier (double m) noexcept;
    // One sample of every lane; 0 in the lanes that do not sound.
    __m128 process() noexcept;
    // One sample of each of `count` sets (at most maxSets) into out; false when no lane
    // of any set sounds.
    static constexpr int maxSets = 4;
    static bool process (ModernVoiceLanes* const* sets, int count, __m128* out) noexcept;

private:
    // One unison copy of one oscillator slot, across the lanes.
    struct Oscillators
    {
        alignas (16) double phase[width];
        alignas (16) double phaseIncrement[width];
        alignas (16) double pitchMultiplier[width];
        alignas (16) double inc[width];    // phaseIncrement x pitchMultiplier
        alignas (16) double sawInc[width]; // the sawtooth's step, rounded as the oscillator rounds it
        alignas (16) double sampleRate[width];
        alignas (16) float frequency[width];
        alignas (16) float dt[width]; // inc in single precision, and its reciprocal
        alignas (16) float invDt[width];
        alignas (16) float duty[width];
        alignas (16) float phaseOffset[width];
        alignas (16) int32_t waveform[width];
        alignas (16) int32_t lfsr[width];
        alignas (16) int32_t sawAccumulator[width];
        alignas (16) int32_t sawStep[width];
        alignas (16) int32_t wrapped[width]; // masks: all bits set or none
        alignas (16) int32_t running[width]; // slot on, copy in use and phaseIncrement > 0
        alignas (16) int32_t fast[width];    // the vector step applies (else ChipOscillator steps it)
        int kindLanes[4] = {}; // bit per lane: pulse, triangle, sawtooth, noise

        void set (int lane, const ChipOscillator& o, bool inUse) noexcept;
        ChipOscillator get (int lane) const noexcept;
        void updateIncrement (int lane) noexcept;
        inline __m128 step (__m128i run) noexcept;
    };

    struct Envelopes
    {
        alignas (16) int32_t stage[width];
        alignas (16) float level[width];
        alignas (16) float attackStep[width];
        alignas (16) float decayCoeff[width];
        alignas (16) float releaseCoeff[width];
        alignas (16) float sustain[width];

        void set (int lane, const VoiceEnvelope& e) noexcept;
        __m128 step (__m128i active) noexcept;
    };

    // The stages of process(): startSample (false when no lane sounds), renderCopy for each
    // unison copy, shapeCutoff, tuneFilters, drive, filter and amplify.
    bool startSample() noexcept;
    void renderCopy (int copy, __m128& sum) noexcept;
    void shapeCutoff() noexcept;
    static void tuneFilters (ModernVoiceLanes* const* sets, int count) noexcept;
    __m128 drive (__m128 x) const noexcept;
    __m128 filter (__m128 x) noexcept;
    __m128 amplify (__m128 y) noexcept;
    void retune (int lane) noexcept;

    Oscillators oscA[ModernVoice::maxUnison];
    Oscillators oscB[ModernVoice::maxUnison];
    Envelopes ampEnv;
    Envelopes filterEnv;
    alignas (16) int32_t loaded[width];
    alignas (16) int32_t soundingNow[width]; // the lanes sounding in this sample
    alignas (16) float cutoffExponent[width];
    alignas (16) int32_t inUnison[ModernVoice::maxUnison][width];
    alignas (16) int32_t crossMode[width]; // 0 unless both slots are on
    alignas (16) int32_t filterType[width];
    alignas (16) int32_t processed[width]; // samples stepped since load
    alignas (16) float ic1eq[width];
    alignas (16) float ic2eq[width];
    alignas (16) float k[width];
    alignas (16) float lastExponent[width]; // the cutoff exponent a1-a3 were computed for
    alignas (16) float a1[width];
    alignas (16) float a2[width];
    alignas (16) float a3[width];
    alignas (16) float driveAmount[width];
    alignas (16) float driveGain[width];
    alignas (16) float filterRate[width];
    alignas (16) float nyquistLimit[width];
    alignas (16) float topOmega[width];
    alignas (16) float cutoff[width];
    alignas (16) float filterEnvAmount[width];
    alignas (16) float keyShift[width];
    alignas (16) float velocityShift[width];
    alignas (16) float slideShift[width];
    alignas (16) float oscBTarget[width];
    alignas (16) float oscBLevel[width];
    alignas (16) float pressureTarget[width];
    alignas (16) float pressureGain[width];
    alignas (16) float velocity[width];
    alignas (16) float unisonNorm[width];
    alignas (16) float crossAmount[width];
    alignas (16) float syncGain[width];

    // Lane state the vector steps do not touch: the glide and what retuning needs.
    float voiceK[width];
    Portamento glide[width];
    float baseFrequency[width];
    float pitchBendRatio[width];
    float oscBRatio[width];
    float detuneRatios[width][ModernVoice::maxUnison];
    int unisonCount[width];
    bool oscAEnabled[width];
    bool oscBEnabled[width];
    int64_t age[width];
    int copies = 0; // the most unison copies of any loaded lane
    bool driven = false; // a loaded lane has drive on
    int gliding = 0; // bit per lane with its glide on
    int ringLanes = 0; // bit per lane in each cross-modulation mode
    int syncLanes = 0;
    int fmLanes = 0;
};

} // namespace vesk
