#include "engine/ModernVoiceLanes.h"

#include "engine/VoiceLaneMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk
{

using M = VoiceLaneMath;

namespace
{
constexpr float pi = 3.14159265358979323846f;
constexpr float maxFastOffset = 1.0e6f;

__m128 loadF (const float* p) noexcept
{
    return _mm_load_ps (p);
}
__m128i loadI (const int32_t* p) noexcept
{
    return _mm_load_si128 (reinterpret_cast<const __m128i*> (p));
}
void storeI (int32_t* p, __m128i v) noexcept
{
    _mm_store_si128 (reinterpret_cast<__m128i*> (p), v);
}

// The 32-bit lane mask of two 64-bit lane masks.
__m128i narrow (__m128d lo, __m128d hi) noexcept
{
    return M::asInt (_mm_shuffle_ps (_mm_castpd_ps (lo), _mm_castpd_ps (hi), _MM_SHUFFLE (2, 0, 2, 0)));
}

// The band-limiting correction of one pulse edge at distance t.
__m128 polyBlep (__m128 t, __m128 dt, __m128 invDt) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 after = _mm_cmplt_ps (t, dt);
    const __m128 before = _mm_andnot_ps (after, _mm_cmpgt_ps (t, _mm_sub_ps (one, dt)));
    const __m128 f1 = _mm_mul_ps (t, invDt);
    const __m128 v1 = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (two, f1), _mm_mul_ps (f1, f1)), one);
    const __m128 f2 = _mm_mul_ps (_mm_sub_ps (t, one), invDt);
    const __m128 v2 = _mm_add_ps (_mm_add_ps (_mm_mul_ps (f2, f2), _mm_mul_ps (two, f2)), one);
    return _mm_or_ps (_mm_and_ps (after, v1), _mm_and_ps (before, v2));
}

int maskOf (__m128i m) noexcept
{
    return _mm_movemask_ps (M::asFloat (m));
}
} // namespace

void ModernVoiceLanes::Oscillators::set (int l, const ChipOscillator& o, bool inUse) noexcept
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
    wrapped[l] = o.cycleWrapped ? -1 : 0;
    running[l] = inUse ? -1 : 0;
    for (int kind = 0; kind < 4; ++kind)
        kindLanes[kind] &= ~(1 << l);
    const int kind = o.waveform >= Pulse25 && o.waveform <= Pulse12 ? 0 : (int)o.waveform - (int)Triangle + 1;
    if (kind >= 0 && kind < 4)
        kindLanes[kind] |= 1 << l;
    updateIncrement (l);
}

ChipOscillator ModernVoiceLanes::Oscillators::get (int l) const noexcept
{
    ChipOscillator o;
    o.waveform = (ChipWaveform)waveform[l];
    o.sampleRate = sampleRate[l];
    o.frequency = frequency[l];
    o.phase = phase[l];
    o.phaseIncrement = phaseIncrement[l];
    o.pitchMultiplier = pitchMultiplier[l];
    o.duty = duty[l];
    o.lfsr = (uint16_t)lfsr[l];
    o.sawAccumulator = (uint8_t)sawAccumulator[l];
    o.sawStep = sawStep[l];
    o.cycleWrapped = wrapped[l] != 0;
    o.phaseOffset = phaseOffset[l];
    return o;
}

void ModernVoiceLanes::Oscillators::updateIncrement (int l) noexcept
{
    inc[l] = phaseIncrement[l] * pitchMultiplier[l];
    sawInc[l] = (double)ChipOscillator::sawStepsPerCycle * phaseIncrement[l] * pitchMultiplier[l];
    dt[l] = (float)inc[l];
    invDt[l] = dt[l] > 0.0f ? 1.0f / dt[l] : 0.0f;
    if (!(phaseIncrement[l] > 0.0))
        running[l] = 0;
    // The vector step takes a lane whose phase wraps at most once per step.
    const double step = waveform[l] == Sawtooth ? sawInc[l] : inc[l];
    const bool knownShape = waveform[l] >= Pulse25 && waveform[l] <= Noise;
    const bool sawInRange = waveform[l] != Sawtooth || (sawStep[l] >= 0 && sawStep[l] < ChipOscillator::sawStepsPerCycle);
    fast[l] = (knownShape && sawInRange && step >= 0.0 && step <= 0.9 && phase[l] >= 0.0 && phase[l] < 1.0 &&
               std::abs (phaseOffset[l]) < maxFastOffset)
                  ? -1
                  : 0;
}

// One step of every lane in `run`, for each lane what ChipOscillator::process gives.
// Lanes off the common path (several cycles in one step, a negative or non-finite phase,
// a waveform out of range) are stepped one by one through ChipOscillator itself.
__m128 ModernVoiceLanes::Oscillators::step (__m128i run) noexcept
{
    const int runLanes = maskOf (run);
    if (runLanes == 0)
        return _mm_setzero_ps();

    const __m128 one = _mm_set1_ps (1.0f);
    const __m128d oneD = _mm_set1_pd (1.0);

    const __m128i w = loadI (waveform);
    const __m128i isPulse = _mm_and_si128 (_mm_cmpgt_epi32 (w, _mm_set1_epi32 (-1)), _mm_cmplt_epi32 (w, _mm_set1_epi32 (4)));
    const __m128i isTri = _mm_cmpeq_epi32 (w, _mm_set1_epi32 (Triangle));
    const __m128i isSaw = _mm_cmpeq_epi32 (w, _mm_set1_epi32 (Sawtooth));
    const __m128i isNoise = _mm_cmpeq_epi32 (w, _mm_set1_epi32 (Noise));
    const int pulseLanes = kindLanes[0] & runLanes;
    const int triLanes = kindLanes[1] & runLanes;
    const int sawLanes = kindLanes[2] & runLanes;
    const int noiseLanes = kindLanes[3] & runLanes;
    // Where one waveform covers every lane stepped, its output needs no selecting.
    const bool mixedKinds = pulseLanes != runLanes && triLanes != runLanes && sawLanes != runLanes && noiseLanes != runLanes;
    auto take = [mixedKinds] (__m128i kind, __m128 out, __m128 others)
    { return mixedKinds ? M::select (M::asFloat (kind), out, others) : out; };

    const __m128d phLo = _mm_load_pd (phase);
    const __m128d phHi = _mm_load_pd (phase + 2);
    __m128d nextLo = phLo;
    __m128d nextHi = phHi;
    __m128i done = _mm_setzero_si128(); // lanes stepped here
    __m128i wraps = _mm_setzero_si128();
    __m128 result = _mm_setzero_ps();

    const __m128i quick = _mm_and_si128 (run, loadI (fast));
    if ((pulseLanes | triLanes | noiseLanes) != 0)
    {
        // Pulse, triangle and noise advance by inc and wrap at most once here.
        const __m128d npLo = _mm_add_pd (phLo, _mm_load_pd (inc));
        const __m128d npHi = _mm_add_pd (phHi, _mm_load_pd (inc + 2));
        const __m128d wrapLo = _mm_cmpge_pd (npLo, oneD);
        const __m128d wrapHi = _mm_cmpge_pd (npHi, oneD);
        const __m128d stepLo = _mm_sub_pd (npLo, _mm_and_pd (wrapLo, oneD));
        const __m128d stepHi = _mm_sub_pd (npHi, _mm_and_pd (wrapHi, oneD));
        const __m128i wrap = narrow (wrapLo, wrapHi);
        const __m128 offset = loadF (phaseOffset);
        const __m128i ok = sawLanes != 0 ? _mm_andnot_si128 (isSaw, quick) : quick;

        if (pulseLanes != 0)
        {
            // From the phase before the step.
            const __m128 dtV = loadF (dt);
            const __m128 invDtV = loadF (invDt);
            const __m128 dutyV = loadF (duty);
            const __m128 x = _mm_add_ps (M::toFloat (phLo, phHi), offset);
            const __m128 frac = _mm_sub_ps (x, M::floorSmall (x));
            __m128 pulse = M::select (_mm_cmplt_ps (frac, dutyV), one, _mm_set1_ps (-1.0f));
            pulse = _mm_add_ps (pulse, polyBlep (frac, dtV, invDtV));
            __m128 t = _mm_sub_ps (frac, dutyV);
            t = _mm_add_ps (t, _mm_and_ps (_mm_cmplt_ps (t, _mm_setzero_ps()), one));
            pulse = _mm_sub_ps (pulse, polyBlep (t, dtV, invDtV));
            result = take (isPulse, pulse, result);
        }
        if (triLanes != 0)
        {
            // From the phase after the step.
            const __m128d txLo = _mm_add_pd (_mm_cvtps_pd (offset), stepLo);
            const __m128d txHi = _mm_add_pd (_mm_cvtps_pd (_mm_movehl_ps (offset, offset)), stepHi);
            const __m128d thirtyTwo = _mm_set1_pd (32.0);
            const __m128i idxLo = _mm_cvttpd_epi32 (_mm_mul_pd (_mm_sub_pd (txLo, M::floor (txLo)), thirtyTwo));
            const __m128i idxHi = _mm_cvttpd_epi32 (_mm_mul_pd (_mm_sub_pd (txHi, M::floor (txHi)), thirtyTwo));
            const __m128i idx = _mm_and_si128 (_mm_unpacklo_epi64 (idxLo, idxHi), _mm_set1_epi32 (31));
            const __m128i level = M::select (_mm_cmplt_epi32 (idx, _mm_set1_epi32 (16)),
                                             _mm_sub_epi32 (_mm_set1_epi32 (15), idx), _mm_sub_epi32 (idx, _mm_set1_epi32 (16)));
            const __m128 triangle = _mm_sub_ps (_mm_div_ps (_mm_cvtepi32_ps (level), _mm_set1_ps (7.5f)), one);
            result = take (isTri, triangle, result);
        }
        if (noiseLanes != 0)
        {
            // The output is taken before the register clocks.
            const __m128i reg = loadI (lfsr);
            const __m128i bit = _mm_and_si128 (reg, _mm_set1_epi32 (1));
            const __m128 noise =
                M::select (M::asFloat (_mm_cmpeq_epi32 (bit, _mm_set1_epi32 (1))), _mm_set1_ps (-1.0f), one);
            const __m128i feedback = _mm_and_si128 (_mm_xor_si128 (reg, _mm_srli_epi32 (reg, 1)), _mm_set1_epi32 (1));
            const __m128i clocked = _mm_or_si128 (_mm_srli_epi32 (reg, 1), _mm_slli_epi32 (feedback, 14));
            storeI (lfsr, M::select (_mm_and_si128 (_mm_and_si128 (ok, isNoise), wrap), clocked, reg));
            result = take (isNoise, noise, result);
        }
        nextLo = M::select (M::lowPairMask (ok), stepLo, nextLo);
        nextHi = M::select (M::highPairMask (ok), stepHi, nextHi);
        wraps = _mm_and_si128 (ok, wrap);
        done = ok;
    }

    if (sawLanes != 0)
    {
        // At most one of the 14 steps of the cycle here.
        const __m128d spLo = _mm_add_pd (phLo, _mm_load_pd (sawInc));
        const __m128d spHi = _mm_add_pd (phHi, _mm_load_pd (sawInc + 2));
        const __m128i steps = loadI (sawStep);
        const __m128i ok = _mm_and_si128 (quick, isSaw);
        const __m128d wrapLo = _mm_cmpge_pd (spLo, oneD);
        const __m128d wrapHi = _mm_cmpge_pd (spHi, oneD);
        const __m128i stepped = narrow (wrapLo, wrapHi);
        const __m128i s = _mm_sub_epi32 (steps, stepped);
        const __m128i keep = _mm_cmplt_epi32 (s, _mm_set1_epi32 (ChipOscillator::sawStepsPerCycle));
        const __m128i odd = _mm_cmpeq_epi32 (_mm_and_si128 (s, _mm_set1_epi32 (1)), _mm_set1_epi32 (1));
        const __m128i last = _mm_cmpeq_epi32 (s, _mm_set1_epi32 (ChipOscillator::sawStepsPerCycle - 1));
        const __m128i add = _mm_and_si128 (_mm_andnot_si128 (last, _mm_and_si128 (stepped, odd)),
                                           _mm_set1_epi32 (ChipOscillator::sawAccumulatorStep));
        const __m128i oldAcc = loadI (sawAccumulator);
        const __m128i acc = _mm_and_si128 (_mm_and_si128 (_mm_add_epi32 (oldAcc, add), _mm_set1_epi32 (255)), keep);
        const __m128 saw = _mm_sub_ps (_mm_div_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (acc, 3)), _mm_set1_ps (15.5f)), one);
        storeI (sawAccumulator, M::select (ok, acc, oldAcc));
        storeI (sawStep, M::select (ok, _mm_and_si128 (s, keep), steps));
        wraps = _mm_or_si128 (wraps, _mm_andnot_si128 (keep, ok));
        nextLo = M::select (M::lowPairMask (ok), _mm_sub_pd (spLo, _mm_and_pd (wrapLo, oneD)), nextLo);
        nextHi = M::select (M::highPairMask (ok), _mm_sub_pd (spHi, _mm_and_pd (wrapHi, oneD)), nextHi);
        result = take (isSaw, saw, result);
        done = _mm_or_si128 (done, ok);
    }

    _mm_store_pd (phase, nextLo);
    _mm_store_pd (phase + 2, nextHi);
    storeI (wrapped, _mm_or_si128 (loadI (wrapped), wraps));
    result = _mm_and_ps (M::asFloat (done), result);

    if (const int slow = runLanes & ~maskOf (done); slow != 0)
    {
        alignas (16) float values[width];
        _mm_store_ps (values, result);
        for (int l = 0; l < width; ++l)
        {
            if ((slow & (1 << l)) == 0)
                continue;
            ChipOscillator o = get (l);
            values[l] = o.process();
            set (l, o, running[l] != 0);
        }
        result = _mm_load_ps (values);
    }
    return result;
}

void ModernVoiceLanes::Envelopes::set (int l, const VoiceEnvelope& e) noexcept
{
    stage[l] = e.stage;
    level[l] = e.level;
    attackStep[l] = e.attackStep;
    decayCoeff[l] = e.decayCoeff;
    releaseCoeff[l] = e.releaseCoeff;
    sustain[l] = e.sustain;
}

// VoiceEnvelope::step in every lane of `active`; the other lanes keep their state.
__m128 ModernVoiceLanes::Envelopes::step (__m128i active) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 threshold = _mm_set1_ps (0.001f);
    const __m128i st = loadI (stage);
    const __m128 lv = loadF (level);
    const __m128i sustaining = _mm_cmpeq_epi32 (st, _mm_set1_epi32 (VoiceEnvelope::Sustain));
    if (maskOf (_mm_andnot_si128 (sustaining, active)) == 0)
        return lv; // nothing moves
    const __m128 sus = loadF (sustain);
    const __m128 isA = M::asFloat (_mm_cmpeq_epi32 (st, _mm_set1_epi32 (VoiceEnvelope::Attack)));
    const __m128 isD = M::asFloat (_mm_cmpeq_epi32 (st, _mm_set1_epi32 (VoiceEnvelope::Decay)));
    const __m128 isS = M::asFloat (sustaining);
    const __m128 isR = M::asFloat (_mm_cmpeq_epi32 (st, _mm_set1_epi32 (VoiceEnvelope::Release)));

    __m128 la = _mm_add_ps (lv, loadF (attackStep));
    const __m128 doneA = _mm_and_ps (isA, _mm_cmpge_ps (la, one));
    la = M::select (doneA, one, la);
    __m128 ld = _mm_add_ps (lv, _mm_mul_ps (_mm_sub_ps (sus, lv), loadF (decayCoeff)));
    const __m128 doneD = _mm_and_ps (isD, _mm_cmplt_ps (M::abs (_mm_sub_ps (ld, sus)), threshold));
    ld = M::select (doneD, sus, ld);
    __m128 lr = _mm_add_ps (lv, _mm_mul_ps (_mm_sub_ps (_mm_setzero_ps(), lv), loadF (releaseCoeff)));
    const __m128 doneR = _mm_and_ps (isR, _mm_cmplt_ps (lr, threshold));
    lr = _mm_andnot_ps (doneR, lr);

    const __m128 next = M::select (isA, la, M::select (isD, ld, M::select (isR, lr, lv)));
    __m128i nextStage = M::select (M::asInt (doneA), _mm_set1_epi32 (VoiceEnvelope::Decay), st);
    nextStage = M::select (M::asInt (doneD), _mm_set1_epi32 (VoiceEnvelope::Sustain), nextStage);
    nextStage = _mm_andnot_si128 (M::asInt (doneR), nextStage);

    _mm_store_ps (level, M::select (M::asFloat (active), next, lv));
    storeI (stage, M::select (active, nextStage, st));
    return _mm_and_ps (_mm_or_ps (_mm_or_ps (isA, isD), _mm_or_ps (isS, isR)), next);
}

ModernVoiceLanes::ModernVoiceLanes() noexcept
{
    for (int l = 0; l < width; ++l)
        clear (l);
}

void ModernVoiceLanes::clear (int l) noexcept
{
    const ChipOscillator idle;
    for (int c = 0; c < ModernVoice::maxUnison; ++c)
    {
        oscA[c].set (l, idle, false);
        oscB[c].set (l, idle, false);
        inUnison[c][l] = 0;
    }
    const VoiceEnvelope off;
    ampEnv.set (l, off);
    filterEnv.set (l, off);
    loaded[l] = 0;
    crossMode[l] = filterType[l] = processed[l] = 0;
    lastExponent[l] = std::numeric_limits<float>::quiet_NaN();
    ic1eq[l] = ic2eq[l] = k[l] = a1[l] = a2[l] = a3[l] = driveAmount[l] = 0.0f;
    driveGain[l] = 1.0f;
    filterRate[l] = 44100.0f;
    nyquistLimit[l] = 0.99f * filterRate[l] * 0.5f;
    topOmega[l] = pi * 0.99f * 0.5f * filterRate[l];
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

void ModernVoiceLanes::load (int l, const ModernVoice& v) noexcept
{
    const int n = v.unisonCount;
    for (int c = 0; c < ModernVoice::maxUnison; ++c)
    {
        oscA[c].set (l, v.oscA[c], v.oscAEnabled && c < n);
        oscB[c].set (l, v.oscB[c], v.oscBEnabled && c < n);
        inUnison[c][l] = c < n ? -1 : 0;
    }
    copies = 0;
    ampEnv.set (l, v.ampEnv);
    filterEnv.set (l, v.filterEnv);
    loaded[l] = -1;
    crossMode[l] = (v.crossMode != 0 && v.oscAEnabled && v.oscBEnabled) ? v.crossMode : 0;
    const int bit = 1 << l;
    ringLanes = crossMode[l] == 1 ? ringLanes | bit : ringLanes & ~bit;
    syncLanes = crossMode[l] == 2 ? syncLanes | bit : syncLanes & ~bit;
    fmLanes = crossMode[l] == 3 ? fmLanes | bit : fmLanes & ~bit;
    if (crossMode[l] != 3) // what every step of the copies in use would write first
        for (int c = 0; c < n; ++c)
            oscB[c].phaseOffset[l] = 0.0f;
    filterType[l] = (int32_t)v.filter.type;
    processed[l] = 0;
    ic1eq[l] = v.filter.ic1eq;
    lastExponent[l] = std::numeric_limits<float>::quiet_NaN();
    ic2eq[l] = v.filter.ic2eq;
    voiceK[l] = v.filter.k;
    k[l] = VoiceFilter::dampingFor (v.resonance);
    a1[l] = v.filter.a1;
    a2[l] = v.filter.a2;
    a3[l] = v.filter.a3;
    driveAmount[l] = v.filter.drive;
    driven = false;
    for (int i = 0; i < width; ++i)
        driven = driven || (loaded[i] != 0 && driveAmount[i] > 0.0f);
    driveGain[l] = 1.0f + 6.0f * v.filter.drive;
    filterRate[l] = (float)v.filter.sampleRate;
    nyquistLimit[l] = 0.99f * filterRate[l] * 0.5f;
    topOmega[l] = pi * 0.99f * 0.5f * filterRate[l];
    cutoff[l] = v.cutoff;
    filterEnvAmount[l] = v.filterEnvAmount;
    keyShift[l] = v.keyTracking * (float)(v.note - 60) / 12.0f;
    velocityShift[l] = v.velocityToFilter * 4.0f * v.noteVelocity;
    slideShift[l] = v.mpeActive ? (v.slide - 0.5f) * 4.0f : 0.0f;
    oscBTarget[l] = std::clamp (v.oscBLevel * std::clamp (2.0f * v.slide, 0.0f, 2.0f), 0.0f, 1.0f);
    oscBLevel[l] = v.smoothedOscBLevel;
    pressureTarget[l] = v.mpeActive ? 0.35f + 0.65f * v.pressure : 1.0f;
    pressureGain[l] = v.smoothedPressureGain;
    velocity[l] = v.velocity;
    unisonNorm[l] = v.unisonNorm;
    crossAmount[l] = v.crossAmount;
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
    for (int i = 0; i < width; ++i)
        if (loaded[i] != 0)
            copies = std::max (copies, unisonCount[i]);
}

void ModernVoiceLanes::store (int l, ModernVoice& v) const noexcept
{
    for (int c = 0; c < ModernVoice::maxUnison; ++c)
    {
        v.oscA[c] = oscA[c].get (l);
        v.oscB[c] = oscB[c].get (l);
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
    v.age = age[l] + processed[l];
    v.smoothedOscBLevel = oscBLevel[l];
    v.smoothedPressureGain = pressureGain[l];
}

void ModernVoiceLanes::setPitchMultiplier (double m) noexcept
{
    for (int l = 0; l < width; ++l)
    {
        if (loaded[l] == 0 || ampEnv.stage[l] == VoiceEnvelope::Idle)
            continue;
        for (int c = 0; c < unisonCount[l]; ++c)
        {
            oscA[c].pitchMultiplier[l] = oscB[c].pitchMultiplier[l] = m;
            oscA[c].updateIncrement (l);
            oscB[c].updateIncrement (l);
        }
    }
}

// ModernVoice::updateOscFrequencies for one lane, during a glide.
void ModernVoiceLanes::retune (int l) noexcept
{
    const float f = baseFrequency[l] * pitchBendRatio[l];
    const float fB = f * oscBRatio[l];
    const int n = unisonCount[l];
    auto retuneBank = [l, n, this] (Oscillators* bank, float hz, bool on)
    {
        for (int c = 0; c < n; ++c)
        {
            ChipOscillator o = bank[c].get (l);
            o.setFrequency (ModernVoice::unisonFrequency (hz, c, n, detuneRatios[l]));
            bank[c].set (l, o, on);
        }
    };
    retuneBank (oscA, f, oscAEnabled[l]);
    retuneBank (oscB, fB, oscBEnabled[l]);
}

// Unison copy c of both slots, cross-modulated and mixed into sum.
void ModernVoiceLanes::renderCopy (int c, __m128& sum) noexcept
{
    const __m128i inUse = _mm_and_si128 (loadI (soundingNow), loadI (inUnison[c]));
    const int lanesInUse = maskOf (inUse);
    if (lanesInUse == 0)
        return;
    const __m128 level = loadF (oscBLevel);
    const __m128 amount = loadF (crossAmount);
    const __m128 sync = loadF (syncGain);
    const __m128i mode = loadI (crossMode);
    const __m128i ring = _mm_cmpeq_epi32 (mode, _mm_set1_epi32 (1));
    const __m128i hardSync = _mm_cmpeq_epi32 (mode, _mm_set1_epi32 (2));
    const __m128i fm = _mm_cmpeq_epi32 (mode, _mm_set1_epi32 (3));
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 two = _mm_set1_ps (2.0f);
    {
        Oscillators& a = oscA[c];
        Oscillators& b = oscB[c];
        const __m128 va = a.step (_mm_and_si128 (inUse, loadI (a.running)));

        if ((lanesInUse & fmLanes) != 0)
        {
            const __m128 offset = _mm_and_ps (M::asFloat (fm), _mm_mul_ps (_mm_mul_ps (amount, va), half));
            _mm_store_ps (b.phaseOffset, M::select (M::asFloat (inUse), offset, loadF (b.phaseOffset)));
            // An offset too large for the vector step's floor sends the lane to the oscillator's own.
            const __m128 far = _mm_cmpnlt_ps (M::abs (offset), _mm_set1_ps (maxFastOffset));
            storeI (b.fast, _mm_andnot_si128 (M::asInt (far), loadI (b.fast)));
        }
        if ((lanesInUse & syncLanes) != 0)
        {
            const __m128i syncing = _mm_and_si128 (inUse, hardSync);
            const __m128i restart = _mm_and_si128 (syncing, loadI (a.wrapped));
            storeI (a.wrapped, _mm_andnot_si128 (syncing, loadI (a.wrapped)));
            _mm_store_pd (b.phase, _mm_andnot_pd (M::lowPairMask (restart), _mm_load_pd (b.phase)));
            _mm_store_pd (b.phase + 2, _mm_andnot_pd (M::highPairMask (restart), _mm_load_pd (b.phase + 2)));
            storeI (b.sawAccumulator, _mm_andnot_si128 (restart, loadI (b.sawAccumulator)));
            storeI (b.sawStep, _mm_andnot_si128 (restart, loadI (b.sawStep)));
        }

        const __m128 vb = b.step (_mm_and_si128 (inUse, loadI (b.running)));
        const __m128 bs = _mm_mul_ps (level, vb);
        __m128 mix = _mm_add_ps (va, bs);
        if ((lanesInUse & (ringLanes | syncLanes)) != 0)
        {
            const __m128 ringMix =
                _mm_add_ps (mix, _mm_mul_ps (amount, _mm_sub_ps (_mm_mul_ps (_mm_mul_ps (two, va), vb), bs)));
            const __m128 syncMix = _mm_add_ps (va, _mm_mul_ps (sync, bs));
            mix = M::select (M::asFloat (ring), ringMix, M::select (M::asFloat (hardSync), syncMix, mix));
        }
        sum = _mm_add_ps (sum, _mm_and_ps (M::asFloat (inUse), mix));
    }
}

__m128 ModernVoiceLanes::process() noexcept
{
    ModernVoiceLanes* self = this;
    __m128 out;
    process (&self, 1, &out);
    return out;
}

// Each stage runs over all the sets before the next, so that their independent chains of
// operations overlap.
bool ModernVoiceLanes::process (ModernVoiceLanes* const* sets, int count, __m128* out) noexcept
{
    ModernVoiceLanes* live[maxSets];
    int index[maxSets];
    int n = 0;
    int mostCopies = 0;
    for (int i = 0; i < count; ++i)
    {
        out[i] = _mm_setzero_ps();
        if (sets[i]->startSample())
        {
            index[n] = i;
            live[n++] = sets[i];
            mostCopies = std::max (mostCopies, sets[i]->copies);
        }
    }
    if (n == 0)
        return false;

    __m128 sums[maxSets];
    for (int j = 0; j < n; ++j)
        sums[j] = _mm_setzero_ps();
    for (int c = 0; c < mostCopies; ++c)
        for (int j = 0; j < n; ++j)
            if (c < live[j]->copies)
                live[j]->renderCopy (c, sums[j]);
    for (int j = 0; j < n; ++j)
        live[j]->shapeCutoff();
    tuneFilters (live, n);

    __m128 x[maxSets];
    for (int j = 0; j < n; ++j)
        x[j] = live[j]->drive (_mm_mul_ps (loadF (live[j]->unisonNorm), sums[j]));
    for (int j = 0; j < n; ++j)
        x[j] = live[j]->filter (x[j]);
    for (int j = 0; j < n; ++j)
        out[index[j]] = live[j]->amplify (x[j]);
    return true;
}

bool ModernVoiceLanes::startSample() noexcept
{
    const __m128i sounding =
        _mm_andnot_si128 (_mm_cmpeq_epi32 (loadI (ampEnv.stage), _mm_setzero_si128()), loadI (loaded));
    storeI (soundingNow, sounding);
    const int soundingLanes = maskOf (sounding);
    if (soundingLanes == 0)
        return false;
    const __m128 active = M::asFloat (sounding);
    storeI (processed, _mm_sub_epi32 (loadI (processed), sounding));

    if (const int glides = gliding & soundingLanes; glides != 0)
    {
        for (int l = 0; l < width; ++l)
        {
            if ((glides & (1 << l)) != 0 && glide[l].step())
            {
                baseFrequency[l] = glide[l].current;
                retune (l);
            }
        }
    }

    const __m128 smoothing = _mm_set1_ps (0.005f);
    const __m128 levelB = loadF (oscBLevel);
    _mm_store_ps (oscBLevel,
                  M::select (active, _mm_add_ps (levelB, _mm_mul_ps (_mm_sub_ps (loadF (oscBTarget), levelB), smoothing)),
                             levelB));

    return true;
}

// Pressure gain, filter envelope and the cutoff's exponent, after the oscillators.
void ModernVoiceLanes::shapeCutoff() noexcept
{
    const __m128i sounding = loadI (soundingNow);
    const __m128 active = M::asFloat (sounding);
    const __m128 smoothing = _mm_set1_ps (0.005f);
    const __m128 gain = loadF (pressureGain);
    const __m128 nextGain = _mm_add_ps (gain, _mm_mul_ps (_mm_sub_ps (loadF (pressureTarget), gain), smoothing));
    _mm_store_ps (pressureGain, M::select (active, nextGain, gain));

    const __m128 fenv = filterEnv.step (sounding);
    const __m128 exponent =
        _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (loadF (filterEnvAmount), fenv), loadF (keyShift)),
                                loadF (velocityShift)),
                    loadF (slideShift));
    _mm_store_ps (cutoffExponent, exponent);
}

// The tangent and exponential only while the cutoff moves: the rest of the formula is
// fixed while the lanes hold the voices. Each step runs over all the sets before the
// next, so their chains of dependent operations overlap.
void ModernVoiceLanes::tuneFilters (ModernVoiceLanes* const* sets, int count) noexcept
{
    ModernVoiceLanes* moving[maxSets];
    __m128 v[maxSets];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        ModernVoiceLanes& set = *sets[i];
        const __m128 changed = _mm_cmpneq_ps (loadF (set.cutoffExponent), loadF (set.lastExponent));
        if (maskOf (_mm_and_si128 (loadI (set.soundingNow), M::asInt (changed))) != 0)
            moving[n++] = &set;
    }
    for (int i = 0; i < n; ++i)
        v[i] = _mm_mul_ps (loadF (moving[i]->cutoff), M::exp2 (loadF (moving[i]->cutoffExponent)));
    for (int i = 0; i < n; ++i)
    {
        const ModernVoiceLanes& set = *moving[i];
        const __m128 fc = v[i];
        const __m128 omega = M::select (
            _mm_cmplt_ps (fc, _mm_set1_ps (20.0f)), _mm_set1_ps (20.0f * pi),
            M::select (_mm_cmpgt_ps (fc, loadF (set.nyquistLimit)), loadF (set.topOmega), _mm_mul_ps (_mm_set1_ps (pi), fc)));
        v[i] = M::tan (_mm_div_ps (omega, loadF (set.filterRate)));
    }
    for (int i = 0; i < n; ++i)
    {
        ModernVoiceLanes& set = *moving[i];
        const __m128 g = v[i];
        const __m128 active = M::asFloat (loadI (set.soundingNow));
        const __m128 c1 = _mm_div_ps (_mm_set1_ps (1.0f),
                                      _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (g, _mm_add_ps (g, loadF (set.k)))));
        const __m128 c2 = _mm_mul_ps (g, c1);
        _mm_store_ps (set.a1, M::select (active, c1, loadF (set.a1)));
        _mm_store_ps (set.a2, M::select (active, c2, loadF (set.a2)));
        _mm_store_ps (set.a3, M::select (active, _mm_mul_ps (g, c2), loadF (set.a3)));
        _mm_store_ps (set.lastExponent, M::select (active, loadF (set.cutoffExponent), loadF (set.lastExponent)));
    }
}

__m128 ModernVoiceLanes::drive (__m128 x) const noexcept
{
    if (!driven)
        return x;
    const __m128 amount = loadF (driveAmount);
    const __m128 shaped = _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (M::tanh (_mm_mul_ps (loadF (driveGain), x)), x), amount));
    return M::select (_mm_cmpgt_ps (amount, _mm_setzero_ps()), shaped, x);
}

__m128 ModernVoiceLanes::filter (__m128 x) noexcept
{
    const __m128 active = M::asFloat (loadI (soundingNow));
    const __m128 c1 = loadF (a1);
    const __m128 c2 = loadF (a2);
    const __m128 s1 = loadF (ic1eq);
    const __m128 s2 = loadF (ic2eq);
    const __m128 d = _mm_sub_ps (x, s2);
    const __m128 band = _mm_add_ps (_mm_mul_ps (c1, s1), _mm_mul_ps (c2, d));
    const __m128 low = _mm_add_ps (_mm_add_ps (s2, _mm_mul_ps (c2, s1)), _mm_mul_ps (loadF (a3), d));
    const __m128 two = _mm_set1_ps (2.0f);
    _mm_store_ps (ic1eq, M::select (active, _mm_sub_ps (_mm_mul_ps (two, band), s1), s1));
    _mm_store_ps (ic2eq, M::select (active, _mm_sub_ps (_mm_mul_ps (two, low), s2), s2));
    const __m128i type = loadI (filterType);
    const __m128 high = _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (loadF (k), band)), low);
    return M::select (M::asFloat (_mm_cmpeq_epi32 (type, _mm_set1_epi32 (VoiceFilter::HP))), high,
                      M::select (M::asFloat (_mm_cmpeq_epi32 (type, _mm_set1_epi32 (VoiceFilter::BP))), band, low));
}

__m128 ModernVoiceLanes::amplify (__m128 y) noexcept
{
    const __m128i sounding = loadI (soundingNow);
    const __m128 aenv = ampEnv.step (sounding);
    const __m128 out = _mm_add_ps (
        _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (y, aenv), loadF (velocity)), loadF (pressureGain)), _mm_set1_ps (1e-25f));
    return _mm_and_ps (M::asFloat (sounding), out);
}

} // namespace vesk
