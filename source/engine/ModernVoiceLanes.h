#pragma once

#include "engine/ModernVoice.h"

#include <cstddef>
#include <cstdint>

namespace vesk
{

template <typename V> struct ModernLaneKernel;

// The per-sample state of W Modern voices side by side, one voice per lane, stored as
// structure of arrays so that oscillators, envelopes, cutoff, drive and filter of all of
// them run in the same vector instructions (ModernLaneKernel). A voice is loaded from its
// ModernVoice, stepped here for any number of samples, and stored back; in between the
// lanes hold its state.
template <int W> class ModernVoiceLanes
{
public:
    static constexpr int width = W;
    static constexpr std::size_t size = W; // array extent of the per-lane members
    static constexpr int maxSets = 4;

    ModernVoiceLanes() noexcept;

    // Takes over the state of a sounding voice; clear() leaves the lane silent and unused.
    void load (int lane, const ModernVoice& voice) noexcept;
    void clear (int lane) noexcept;
    // Writes the lane's state back into the voice it was loaded from.
    void store (int lane, ModernVoice& voice) const noexcept;
    bool isLoaded (int lane) const noexcept { return loaded[lane] != 0; }

    // Oscillator pitch multiplier of the copies in use of every sounding lane.
    void setPitchMultiplier (double m) noexcept;

    // One sample of each of `count` sets (at most maxSets): W values per set into out,
    // 0 in the lanes that do not sound. False when no lane of any set sounds.
    static bool process (ModernVoiceLanes* const* sets, int count, float* out) noexcept;

private:
    template <typename> friend struct ModernLaneKernel;

    static constexpr float pi = 3.14159265358979323846f;
    // Phase offsets beyond this leave the vector step (its floor is exact below 2^23).
    static constexpr float maxFastOffset = 1.0e6f;

    // One unison copy of one oscillator slot, across the lanes.
    struct Oscillators
    {
        alignas (32) double phase[size];
        alignas (32) double phaseIncrement[size];
        alignas (32) double pitchMultiplier[size];
        // The phase step: phaseIncrement, for the sawtooth times its steps per cycle (as the
        // oscillator rounds it), times pitchMultiplier.
        alignas (32) double stepBase[size];
        alignas (32) double inc[size];
        alignas (32) double sampleRate[size];
        alignas (32) float frequency[size];
        alignas (32) float dt[size]; // inc in single precision, and its reciprocal (pulse lanes)
        alignas (32) float invDt[size];
        alignas (32) float duty[size];
        alignas (32) float phaseOffset[size];
        alignas (32) int32_t waveform[size];
        alignas (32) int32_t lfsr[size];
        alignas (32) int32_t sawAccumulator[size];
        alignas (32) int32_t sawStep[size];
        alignas (32) int32_t wrapped[size]; // masks: all bits set or none
        alignas (32) int32_t running[size]; // slot on, copy in use and phaseIncrement > 0
        alignas (32) int32_t fast[size];    // the vector step applies (else ChipOscillator steps it)
        // A known waveform, the sawtooth's step and the phase in range: what the vector step
        // keeps true, so a new pitch needs only the step and the offset checked.
        alignas (32) int32_t steady[size];
        alignas (32) int32_t shapeOk[size]; // steady, and the phase offset within the vector step's reach
        int kindLanes[4] = {};              // bit per lane: pulse, triangle, sawtooth, noise

        void set (int lane, const ChipOscillator& o, bool inUse) noexcept;
        ChipOscillator get (int lane) const noexcept;
        void updateIncrement (int lane) noexcept;
        // One step of ChipOscillator itself, for a lane off the vector path.
        float stepAlone (int lane) noexcept;
    };

    struct Envelopes
    {
        alignas (32) int32_t stage[size];
        alignas (32) float level[size];
        alignas (32) float attackStep[size];
        alignas (32) float decayCoeff[size];
        alignas (32) float releaseCoeff[size];
        alignas (32) float sustain[size];

        void set (int lane, const VoiceEnvelope& e) noexcept;
    };

    // The glides of the sounding lanes, retuning the lanes that moved.
    void stepGlides (int soundingLanes) noexcept;
    void retune (int lane) noexcept;
    // Writes `multiplier` into the oscillators of the following lanes in `lanes` and stops them following.
    void unfollow (int lanes) noexcept;
    // The largest step of the running copies in use of `lanes`, at multiplier 1.
    double widestStepOf (int lanes) const noexcept;
    void setFilterRate (int lane, float sampleRate) noexcept;

    Oscillators oscA[ModernVoice::maxUnison];
    Oscillators oscB[ModernVoice::maxUnison];
    Envelopes ampEnv;
    Envelopes filterEnv;
    alignas (32) int32_t loaded[size];
    // The lanes whose copies in use take their pitch multiplier from `multiplier` rather than
    // from their oscillators: while vibrato moves only the multiplier, the vector step applies
    // it, and the oscillators' own step, multiplier and reciprocal are brought up to date only
    // when something else reads them. Every such lane's steps stay within the vector step's
    // range at that multiplier (widestStep is the largest of their running copies' steps).
    alignas (32) int32_t followMask[size];
    alignas (32) int32_t soundingNow[size]; // the lanes sounding in this sample
    alignas (32) float cutoffExponent[size];
    alignas (32) int32_t inUnison[ModernVoice::maxUnison][size];
    alignas (32) int32_t crossMode[size]; // 0 unless both slots are on
    alignas (32) int32_t filterType[size];
    alignas (32) int32_t processed[size]; // samples stepped since load
    alignas (32) float ic1eq[size];
    alignas (32) float ic2eq[size];
    alignas (32) float k[size];
    alignas (32) float lastExponent[size]; // the cutoff exponent a1-a3 were computed for
    alignas (32) float a1[size];
    alignas (32) float a2[size];
    alignas (32) float a3[size];
    alignas (32) float driveAmount[size];
    alignas (32) float driveGain[size];
    alignas (32) float inverseRate[size]; // 1 / the filter's sample rate
    alignas (32) float nyquistLimit[size];
    alignas (32) float topOmega[size];
    alignas (32) float cutoff[size];
    alignas (32) float filterEnvAmount[size];
    alignas (32) float keyShift[size];
    alignas (32) float velocityShift[size];
    alignas (32) float slideShift[size];
    alignas (32) float oscBTarget[size];
    alignas (32) float oscBLevel[size];
    alignas (32) float pressureTarget[size];
    alignas (32) float pressureGain[size];
    alignas (32) float velocity[size];
    alignas (32) float unisonNorm[size];
    alignas (32) float crossAmount[size];
    alignas (32) float syncGain[size];

    // Lane state the vector steps do not touch: the glide and what retuning needs.
    float voiceK[size];
    Portamento glide[size];
    float baseFrequency[size];
    float pitchBendRatio[size];
    float oscBRatio[size];
    float detuneRatios[size][ModernVoice::maxUnison];
    int unisonCount[size];
    bool oscAEnabled[size];
    bool oscBEnabled[size];
    int64_t age[size];
    double multiplier = 1.0;
    double widestStep = 0.0;
    int following = 0;   // bit per lane of followMask
    int copies = 0;      // the most unison copies of any loaded lane
    bool driven = false; // a loaded lane has drive on
    int gliding = 0;     // bit per lane with its glide on
    int ringLanes = 0;   // bit per lane in each cross-modulation mode
    int syncLanes = 0;
    int fmLanes = 0;
};

// Four lanes run in SSE2, eight in AVX2 (ModernVoiceLanesAvx2.cpp, compiled for it).
template <> bool ModernVoiceLanes<4>::process (ModernVoiceLanes<4>* const* sets, int count, float* out) noexcept;
template <> bool ModernVoiceLanes<8>::process (ModernVoiceLanes<8>* const* sets, int count, float* out) noexcept;
template <> void ModernVoiceLanes<4>::setPitchMultiplier (double m) noexcept;
template <> void ModernVoiceLanes<8>::setPitchMultiplier (double m) noexcept;

} // namespace vesk
