/*
 * Copies voice state between ModernVoice objects and the structure-of-arrays lanes: set and get
 * move one ChipOscillator, load and store move a whole voice, and clear leaves a lane silent.
 * updateIncrement derives each lane's step and the steady, shapeOk and fast flags that decide
 * whether the vector kernel steps the lane or stepAlone runs ChipOscillator for it. Following
 * lanes take their pitch multiplier from the shared `multiplier`, and unfollow writes it back into
 * their oscillators before a glide retunes them. Four-lane process and setPitchMultiplier go
 * through ModernLaneKernel on Sse2Lanes.
 */
#include "engine/ModernVoiceLanes.h"

#include "engine/ModernLaneKernel.h"
#include "engine/Sse2Lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk
{

template <int W> void ModernVoiceLanes<W>::Oscillators::set (int l, const ChipOscillator& o, bool inUse) noexcept
{
    phase[l] = o.phase;
    phaseIncrement[l] = o.phaseIncrement;
    pitchMultiplier[l] = o.pitchMultiplier;
    sampleRate[l] = o.sampleRate;
    frequency[l] = o.frequency;
    duty[l] = o.duty;
    phaseOffset[l] = o.phaseOffset;
    waveform[l] = (int32_t)o.waveform;
    lfsr[l] = o.lfsr;
    sawAccumulator[l] = o.sawAccumulator;
    sawStep[l] = o.sawStep;
    // Held as all-bits masks so the kernel can blend with them directly.
    wrapped[l] = o.cycleWrapped ? -1 : 0;
    // inUse only permits running; updateIncrement below also stops a lane whose phaseIncrement is
    // not positive.
    running[l] = inUse ? -1 : 0;
    // The lane's bit leaves all four kinds first, so a reloaded lane with a new waveform ends in
    // one kind at most.
    for (int kind = 0; kind < 4; ++kind)
        kindLanes[kind] &= ~(1 << l);
    // Pulse25 through Pulse12 share kind 0; other waveforms count from Triangle, which gets 1; a
    // result outside 0..3 puts the lane in no kind.
    const int kind = o.waveform >= Pulse25 && o.waveform <= Pulse12 ? 0 : (int)o.waveform - (int)Triangle + 1;
    if (kind >= 0 && kind < 4)
        kindLanes[kind] |= 1 << l;
    updateIncrement (l);
}

template <int W> ChipOscillator ModernVoiceLanes<W>::Oscillators::get (int l) const noexcept
{
    ChipOscillator o;
    o.waveform = (ChipWaveform)waveform[l];
    o.sampleRate = sampleRate[l];
    o.frequency = frequency[l];
    o.phase = phase[l];
    o.phaseIncrement = phaseIncrement[l];
    o.pitchMultiplier = pitchMultiplier[l];
    o.duty = duty[l];
    // Lanes keep these in int32; the casts narrow them back to the oscillator's field types.
    o.lfsr = (uint16_t)lfsr[l];
    o.sawAccumulator = (uint8_t)sawAccumulator[l];
    o.sawStep = sawStep[l];
    o.cycleWrapped = wrapped[l] != 0;
    o.phaseOffset = phaseOffset[l];
    return o;
}

template <int W> void ModernVoiceLanes<W>::Oscillators::updateIncrement (int l) noexcept
{
    // For the sawtooth the step counts saw steps rather than cycles: phaseIncrement 0.01 gives
    // stepBase 0.01 times sawStepsPerCycle.
    stepBase[l] =
        waveform[l] == Sawtooth ? (double)ChipOscillator::sawStepsPerCycle * phaseIncrement[l] : phaseIncrement[l];
    inc[l] = stepBase[l] * pitchMultiplier[l];
    dt[l] = (float)inc[l];
    // A zero or negative dt gets a reciprocal of 0 instead of a division by zero.
    invDt[l] = dt[l] > 0.0f ? 1.0f / dt[l] : 0.0f;
    // Written as a negated comparison so that a NaN phaseIncrement also stops the lane.
    if (!(phaseIncrement[l] > 0.0))
        running[l] = 0;
    // The vector step takes a lane whose phase wraps at most once per step.
    const bool knownShape = waveform[l] >= Pulse25 && waveform[l] <= Noise;
    const bool sawInRange =
        waveform[l] != Sawtooth || (sawStep[l] >= 0 && sawStep[l] < ChipOscillator::sawStepsPerCycle);
    // The three flags nest: fast implies shapeOk, which implies steady.
    steady[l] = (knownShape && sawInRange && phase[l] >= 0.0 && phase[l] < 1.0) ? -1 : 0;
    shapeOk[l] = (steady[l] != 0 && std::abs (phaseOffset[l]) < maxFastOffset) ? -1 : 0;
    // With the phase below 1, a step of at most 0.9 wraps at most once: phase 0.95 plus 0.9
    // reaches 1.85. A NaN inc fails both comparisons and leaves the lane off the fast path.
    fast[l] = (shapeOk[l] != 0 && inc[l] >= 0.0 && inc[l] <= 0.9) ? -1 : 0;
}

// One step of every lane in `run`, for each lane what ChipOscillator::process gives.
// Lanes off the common path (several cycles in one step, a negative or non-finite phase,
// a waveform out of range) are stepped one by one through ChipOscillator itself.
template <int W> void ModernVoiceLanes<W>::Envelopes::set (int l, const VoiceEnvelope& e) noexcept
{
    // store writes back only stage and level of each envelope.
    stage[l] = e.stage;
    level[l] = e.level;
    attackStep[l] = e.attackStep;
    decayCoeff[l] = e.decayCoeff;
    releaseCoeff[l] = e.releaseCoeff;
    sustain[l] = e.sustain;
}

template <int W> ModernVoiceLanes<W>::ModernVoiceLanes() noexcept
{
    // Clearing every lane makes the masks, kind bits and bitsets start consistent.
    for (int l = 0; l < W; ++l)
        clear (l);
}

template <int W> void ModernVoiceLanes<W>::clear (int l) noexcept
{
    const ChipOscillator idle;
    for (int c = 0; c < ModernVoice::maxUnison; ++c)
    {
        // A default oscillator with inUse false leaves the copy not running.
        oscA[c].set (l, idle, false);
        oscB[c].set (l, idle, false);
        inUnison[c][l] = 0;
    }
    const VoiceEnvelope off;
    ampEnv.set (l, off);
    filterEnv.set (l, off);
    loaded[l] = 0;
    followMask[l] = 0;
    following &= ~(1 << l);
    crossMode[l] = filterType[l] = processed[l] = 0;
    // NaN equals no exponent, so no cutoff exponent can match it and a1-a3 are never taken as
    // computed for one.
    lastExponent[l] = std::numeric_limits<float>::quiet_NaN();
    ic1eq[l] = ic2eq[l] = k[l] = a1[l] = a2[l] = a3[l] = driveAmount[l] = 0.0f;
    driveGain[l] = 1.0f;
    // A placeholder rate keeps inverseRate and the limits finite in an unused lane.
    setFilterRate (l, 44100.0f);
    cutoff[l] = 1000.0f;
    filterEnvAmount[l] = keyShift[l] = velocityShift[l] = slideShift[l] = 0.0f;
    oscBTarget[l] = oscBLevel[l] = 0.0f;
    pressureTarget[l] = pressureGain[l] = velocity[l] = unisonNorm[l] = 1.0f;
    crossAmount[l] = syncGain[l] = 0.0f;
    voiceK[l] = 0.0f;
    glide[l] = Portamento();
    baseFrequency[l] = 0.0f;
    pitchBendRatio[l] = oscBRatio[l] = 1.0f;
    std::fill (detuneRatios[l], detuneRatios[l] + ModernVoice::maxUnison, 1.0f);
    unisonCount[l] = 1;
    oscAEnabled[l] = oscBEnabled[l] = false;
    age[l] = 0;
    gliding &= ~(1 << l);
    ringLanes &= ~(1 << l);
    syncLanes &= ~(1 << l);
    fmLanes &= ~(1 << l);
}

template <int W> void ModernVoiceLanes<W>::load (int l, const ModernVoice& v) noexcept
{
    const int n = v.unisonCount;
    // Copies beyond the unison count are never stepped, so they stay in the voice.
    for (int c = 0; c < ModernVoice::maxUnison; ++c)
    {
        inUnison[c][l] = c < n ? -1 : 0;
        if (c < n)
        {
            oscA[c].set (l, v.oscA[c], v.oscAEnabled);
            oscB[c].set (l, v.oscB[c], v.oscBEnabled);
        }
        else
        {
            // Only running is cleared; the rest of these copies keeps older lane data, which store
            // never writes back.
            oscA[c].running[l] = oscB[c].running[l] = 0;
        }
    }
    // Reset here and recomputed at the end over all loaded lanes.
    copies = 0;
    ampEnv.set (l, v.ampEnv);
    filterEnv.set (l, v.filterEnv);
    loaded[l] = -1;
    followMask[l] = 0;
    following &= ~(1 << l);
    // Cross-modulation needs both slots, so a lane with one slot off mixes with mode 0.
    crossMode[l] = (v.crossMode != 0 && v.oscAEnabled && v.oscBEnabled) ? v.crossMode : 0;
    const int bit = 1 << l;
    ringLanes = crossMode[l] == 1 ? ringLanes | bit : ringLanes & ~bit;
    syncLanes = crossMode[l] == 2 ? syncLanes | bit : syncLanes & ~bit;
    fmLanes = crossMode[l] == 3 ? fmLanes | bit : fmLanes & ~bit;
    if (crossMode[l] != 3) // what every step of the copies in use would write first
        for (int c = 0; c < n; ++c)
        {
            oscB[c].phaseOffset[l] = 0.0f;
            // With the offset at zero, shapeOk reduces to steady.
            oscB[c].shapeOk[l] = oscB[c].steady[l];
        }
    filterType[l] = (int32_t)v.filter.type;
    processed[l] = 0;
    ic1eq[l] = v.filter.ic1eq;
    lastExponent[l] = std::numeric_limits<float>::quiet_NaN();
    ic2eq[l] = v.filter.ic2eq;
    voiceK[l] = v.filter.k;
    // The lanes start from the damping for the voice's resonance, while voiceK keeps the filter's
    // own k; store returns voiceK when no sample was processed, so a load and store without a step
    // leaves k unchanged.
    k[l] = VoiceFilter::dampingFor (v.resonance);
    a1[l] = v.filter.a1;
    a2[l] = v.filter.a2;
    a3[l] = v.filter.a3;
    driveAmount[l] = v.filter.drive;
    driven = false;
    // Recomputed over every loaded lane, since this lane may have replaced the only driven one.
    for (int i = 0; i < W; ++i)
        driven = driven || (loaded[i] != 0 && driveAmount[i] > 0.0f);
    // Drive 0.5 gives a gain of 4.
    driveGain[l] = 1.0f + 6.0f * v.filter.drive;
    setFilterRate (l, (float)v.filter.sampleRate);
    cutoff[l] = v.cutoff;
    filterEnvAmount[l] = v.filterEnvAmount;
    // One unit per octave from middle C: note 72 with keyTracking 1 gives 1.0, note 48 gives -1.0.
    keyShift[l] = v.keyTracking * (float)(v.note - 60) / 12.0f;
    // velocityToFilter 0.5 and noteVelocity 0.5 give 1.0.
    velocityShift[l] = v.velocityToFilter * 4.0f * v.noteVelocity;
    // Slide 0.75 gives 1.0 and slide 0.5 gives 0; without MPE there is no shift.
    slideShift[l] = v.mpeActive ? (v.slide - 0.5f) * 4.0f : 0.0f;
    // Slide 0.5 leaves oscBLevel as it is and slide 0 silences it; oscBLevel 0.8 at slide 1 gives
    // 1.6, clamped to 1.
    oscBTarget[l] = std::clamp (v.oscBLevel * std::clamp (2.0f * v.slide, 0.0f, 2.0f), 0.0f, 1.0f);
    // Smoothing continues from the voice's smoothed value toward the freshly computed target.
    oscBLevel[l] = v.smoothedOscBLevel;
    // Pressure 0 gives 0.35 and pressure 1 gives 1.0.
    pressureTarget[l] = v.mpeActive ? 0.35f + 0.65f * v.pressure : 1.0f;
    pressureGain[l] = v.smoothedPressureGain;
    velocity[l] = v.velocity;
    unisonNorm[l] = v.unisonNorm;
    crossAmount[l] = v.crossAmount;
    // The same factor crossMix uses for mode 2, computed once per load.
    syncGain[l] = 0.3f + 0.7f * v.crossAmount;
    glide[l] = v.glide;
    baseFrequency[l] = v.baseFrequency;
    pitchBendRatio[l] = v.pitchBendRatio;
    oscBRatio[l] = v.oscBRatio;
    std::copy (v.detuneRatios, v.detuneRatios + ModernVoice::maxUnison, detuneRatios[l]);
    unisonCount[l] = n;
    oscAEnabled[l] = v.oscAEnabled;
    oscBEnabled[l] = v.oscBEnabled;
    age[l] = v.age;
    if (v.glide.enabled)
        gliding |= 1 << l;
    else
        gliding &= ~(1 << l);
    // The kernel steps this many copies, the most of any loaded lane.
    for (int i = 0; i < W; ++i)
        if (loaded[i] != 0)
            copies = std::max (copies, unisonCount[i]);
}

template <int W> void ModernVoiceLanes<W>::store (int l, ModernVoice& v) const noexcept
{
    // A following lane's oscillators hold a stale multiplier, so the shared one is written into
    // the voice's copies instead.
    const bool follows = (following & (1 << l)) != 0;
    for (int c = 0; c < unisonCount[l]; ++c)
    {
        v.oscA[c] = oscA[c].get (l);
        v.oscB[c] = oscB[c].get (l);
        if (follows)
            v.oscA[c].pitchMultiplier = v.oscB[c].pitchMultiplier = multiplier;
    }
    v.ampEnv.stage = ampEnv.stage[l];
    v.ampEnv.level = ampEnv.level[l];
    v.filterEnv.stage = filterEnv.stage[l];
    v.filterEnv.level = filterEnv.level[l];
    v.filter.ic1eq = ic1eq[l];
    v.filter.ic2eq = ic2eq[l];
    v.filter.k = processed[l] > 0 ? k[l] : voiceK[l];
    v.filter.a1 = a1[l];
    v.filter.a2 = a2[l];
    v.filter.a3 = a3[l];
    v.glide = glide[l];
    v.baseFrequency = baseFrequency[l];
    // The voice's age advances by the samples stepped in the lanes.
    v.age = age[l] + processed[l];
    v.smoothedOscBLevel = oscBLevel[l];
    v.smoothedPressureGain = pressureGain[l];
}

// ModernVoice::updateOscFrequencies for one lane, during a glide.
template <int W> void ModernVoiceLanes<W>::retune (int l) noexcept
{
    // Base 440 Hz with bend ratio 1 gives 440 Hz for slot A, times oscBRatio for slot B.
    const float f = baseFrequency[l] * pitchBendRatio[l];
    const float fB = f * oscBRatio[l];
    const int n = unisonCount[l];
    auto retuneBank = [l, n, this] (Oscillators* bank, float hz, bool on)
    {
        for (int c = 0; c < n; ++c)
        {
            // Going through ChipOscillator lets setFrequency derive the new increment, and set
            // then recomputes the step, the flags and the kind bits.
            ChipOscillator o = bank[c].get (l);
            o.setFrequency (ModernVoice::unisonFrequency (hz, c, n, detuneRatios[l]));
            bank[c].set (l, o, on);
        }
    };
    retuneBank (oscA, f, oscAEnabled[l]);
    retuneBank (oscB, fB, oscBEnabled[l]);
}

template <int W> void ModernVoiceLanes<W>::unfollow (int lanes) noexcept
{
    // Lanes that are not following already hold their own multiplier.
    const int leaving = lanes & following;
    if (leaving == 0)
        return;
    for (int l = 0; l < W; ++l)
    {
        if ((leaving & (1 << l)) == 0)
            continue;
        for (int c = 0; c < unisonCount[l]; ++c)
        {
            // Once the shared multiplier is written, updateIncrement recomputes inc, dt and the
            // fast flags, which may now differ from those under the old multiplier.
            oscA[c].pitchMultiplier[l] = oscB[c].pitchMultiplier[l] = multiplier;
            oscA[c].updateIncrement (l);
            oscB[c].updateIncrement (l);
        }
        followMask[l] = 0;
    }
    following &= ~leaving;
}

template <int W> double ModernVoiceLanes<W>::widestStepOf (int lanes) const noexcept
{
    double widest = 0.0;
    for (int l = 0; l < W; ++l)
    {
        if ((lanes & (1 << l)) == 0)
            continue;
        for (int c = 0; c < unisonCount[l]; ++c)
            for (const Oscillators* o : {&oscA[c], &oscB[c]})
                if (o->running[l] != 0 && !(o->stepBase[l] <= widest))
                    widest = o->stepBase[l]; // NaN included, so that it rules the lanes out
    }
    // 0 when no copy in `lanes` is running.
    return widest;
}

template <int W> void ModernVoiceLanes<W>::setFilterRate (int l, float sr) noexcept
{
    inverseRate[l] = 1.0f / sr;
    // At 48000 Hz the limit is 23760 Hz.
    nyquistLimit[l] = 0.99f * sr * 0.5f;
    topOmega[l] = pi * 0.99f * 0.5f * sr;
}

template <int W> float ModernVoiceLanes<W>::Oscillators::stepAlone (int l) noexcept
{
    ChipOscillator o = get (l);
    const float out = o.process();
    // Keeps the lane's running state and, through updateIncrement, lets a lane whose phase and
    // step are back in range return to the vector step.
    set (l, o, running[l] != 0);
    return out;
}

template <int W> void ModernVoiceLanes<W>::stepGlides (int soundingLanes) noexcept
{
    // Only sounding lanes with their glide on are stepped.
    const int glides = gliding & soundingLanes;
    for (int l = 0; l < W; ++l)
    {
        if ((glides & (1 << l)) != 0 && glide[l].step())
        {
            // Must come first: retune reads each oscillator through get, which would otherwise
            // carry the stale multiplier into the new frequency.
            unfollow (1 << l);
            baseFrequency[l] = glide[l].current;
            retune (l);
        }
    }
}

template <> bool ModernVoiceLanes<4>::process (ModernVoiceLanes<4>* const* sets, int count, float* out) noexcept
{
    return ModernLaneKernel<Sse2Lanes>::process (sets, count, out);
}

template <> void ModernVoiceLanes<4>::setPitchMultiplier (double m) noexcept
{
    ModernLaneKernel<Sse2Lanes>::setPitchMultiplier (*this, m);
}

// Explicit instantiation provides the members defined here for both widths the bank uses.
template class ModernVoiceLanes<4>;
template class ModernVoiceLanes<8>;

} // namespace vesk
