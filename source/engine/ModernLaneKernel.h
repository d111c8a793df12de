#pragma once

#include "engine/ModernVoiceLanes.h"
#include "engine/VoiceLaneMath.h"

namespace vesk
{

// The per-sample work of the Modern voice lanes in the vector instructions of V
// (Sse2Lanes or Avx2Lanes), one voice per lane. It calls no inline function of other
// classes, so that a translation unit compiled for a wider instruction set shares no
// code with the rest of the program. Each stage runs over all the sets before the next,
// so that their independent chains of operations overlap.
template <typename V> struct ModernLaneKernel
{
    static constexpr int W = V::width;
    using Lanes = ModernVoiceLanes<W>;
    using Oscillators = typename Lanes::Oscillators;
    using Envelopes = typename Lanes::Envelopes;
    using M = VoiceLaneMath<V>;
    using F = typename V::F;
    using I = typename V::I;
    using D = typename V::D;

    static constexpr int allLanes = (1 << W) - 1;
    static constexpr float pi = Lanes::pi;

    // The band-limiting correction of one pulse edge at distance t: 2f - f^2 - 1 just
    // after the edge (f = t / dt), f^2 + 2f + 1 just before it (f = (t - 1) / dt), written
    // as (s f + 2) f + s with s = -1 after and +1 before.
    static F polyBlep (F t, F dt, F end, F invDt) noexcept
    {
        const F one = V::set (1.0f);
        const F after = V::lt (t, dt);
        const F near = V::bitOr (after, V::gt (t, end));
        const F f = V::mul (V::sub (t, V::andNot (after, one)), invDt);
        const F s = V::bitOr (one, V::bitAnd (after, V::set (-0.0f)));
        return V::bitAnd (near, V::add (V::mul (V::add (V::mul (s, f), V::set (2.0f)), f), s));
    }

    // The set's shared pitch multiplier, for the lanes that follow it (Lanes::following).
    struct Pitch
    {
        int lanes;
        I mask;
        D m;
        double multiplier;
    };

    // One step of every lane in `run`, for each lane what ChipOscillator::process gives.
    // Lanes off the common path (several cycles in one step, a negative or non-finite
    // phase, a waveform out of range) are stepped one by one by ChipOscillator itself.
    static F step (Oscillators& o, I run, const Pitch& pitch) noexcept
    {
        const int runLanes = V::bits (run);
        if (runLanes == 0)
            return V::zero();
        return (runLanes >> (W / 2)) != 0 ? stepLanes<true> (o, run, runLanes, pitch)
                                          : stepLanes<false> (o, run, runLanes, pitch);
    }

    // step, for lanes in both halves or (high false) only in the lower half, whose doubles
    // then need no work for the upper half: its values stand in for them there, where
    // nothing is stepped and nothing is stored.
    template <bool high> static F stepLanes (Oscillators& o, I run, int runLanes, const Pitch& pitch) noexcept
    {
        const int follow = pitch.lanes & runLanes;
        const bool allFollow = follow == runLanes;

        const F one = V::set (1.0f);
        const D oneD = V::set (1.0);

        const I w = V::load (o.waveform);
        const int pulseLanes = o.kindLanes[0] & runLanes;
        const int triLanes = o.kindLanes[1] & runLanes;
        const int sawLanes = o.kindLanes[2] & runLanes;
        const int noiseLanes = o.kindLanes[3] & runLanes;
        // Where one waveform covers every lane stepped, its output needs no selecting.
        const bool mixedKinds =
            pulseLanes != runLanes && triLanes != runLanes && sawLanes != runLanes && noiseLanes != runLanes;
        // The lanes of one waveform, as a mask (pulse: 0-3).
        auto lanesOf = [&w] (int32_t waveform)
        {
            return waveform == Pulse25 ? V::bitAnd (V::gt (w, V::set (-1)), V::lt (w, V::set (4)))
                                       : V::eq (w, V::set (waveform));
        };
        auto take = [mixedKinds, &lanesOf] (int32_t waveform, F out, F others)
        { return mixedKinds ? M::select (V::asFloat (lanesOf (waveform)), out, others) : out; };

        const D phLo = V::load (o.phase);
        const D phHi = high ? V::load (o.phase + W / 2) : phLo;
        D nextLo = phLo;
        D nextHi = phHi;
        I done = V::set (0); // lanes stepped here
        I wraps = V::set (0);
        F result = V::zero();

        // The step of each lane: the following lanes' is worked out here, exactly as
        // retune would store it, and is known to be in range.
        D incLo;
        D incHi;
        I quick;
        if (follow == 0)
        {
            incLo = V::load (o.inc);
            incHi = high ? V::load (o.inc + W / 2) : incLo;
            quick = V::bitAnd (run, V::load (o.fast));
        }
        else
        {
            incLo = V::mul (V::load (o.stepBase), pitch.m);
            incHi = high ? V::mul (V::load (o.stepBase + W / 2), pitch.m) : incLo;
            quick = V::bitAnd (run, V::load (o.shapeOk));
            if (!allFollow)
            {
                incLo = M::select (V::lowMask (pitch.mask), incLo, V::load (o.inc));
                incHi = high ? M::select (V::highMask (pitch.mask), incHi, V::load (o.inc + W / 2)) : incLo;
                quick = M::select (pitch.mask, quick, V::bitAnd (run, V::load (o.fast)));
            }
        }
        if ((pulseLanes | triLanes | noiseLanes) != 0)
        {
            // Pulse, triangle and noise advance by inc and wrap at most once here.
            const D npLo = V::add (phLo, incLo);
            const D npHi = V::add (phHi, incHi);
            const D wrapLo = V::ge (npLo, oneD);
            const D wrapHi = V::ge (npHi, oneD);
            const D stepLo = V::sub (npLo, V::bitAnd (wrapLo, oneD));
            const D stepHi = V::sub (npHi, V::bitAnd (wrapHi, oneD));
            const I wrap = V::narrow (wrapLo, wrapHi);
            const F offset = V::load (o.phaseOffset);
            const I ok = sawLanes != 0 ? V::andNot (lanesOf (Sawtooth), quick) : quick;

            if (pulseLanes != 0)
            {
                // From the phase before the step.
                F dt = V::load (o.dt);
                F invDt = V::load (o.invDt);
                if (follow != 0)
                {
                    const F moved = V::toFloat (incLo, incHi);
                    const F movedInv = V::bitAnd (V::gt (moved, V::zero()), V::div (V::set (1.0f), moved));
                    dt = allFollow ? moved : M::select (V::asFloat (pitch.mask), moved, dt);
                    invDt = allFollow ? movedInv : M::select (V::asFloat (pitch.mask), movedInv, invDt);
                }
                const F end = V::sub (one, dt);
                const F duty = V::load (o.duty);
                const F x = V::add (V::toFloat (phLo, phHi), offset);
                const F frac = V::sub (x, M::floorSmall (x));
                F pulse = M::select (V::lt (frac, duty), one, V::set (-1.0f));
                pulse = V::add (pulse, polyBlep (frac, dt, end, invDt));
                F t = V::sub (frac, duty);
                t = V::add (t, V::bitAnd (V::lt (t, V::zero()), one));
                pulse = V::sub (pulse, polyBlep (t, dt, end, invDt));
                result = take (Pulse25, pulse, result);
            }
            if (triLanes != 0)
            {
                // From the phase after the step.
                const D txLo = V::add (V::lowToDouble (offset), stepLo);
                const D txHi = high ? V::add (V::highToDouble (offset), stepHi) : txLo;
                const D thirtyTwo = V::set (32.0);
                const I idx = V::bitAnd (V::truncate (V::mul (V::sub (txLo, M::floor (txLo)), thirtyTwo),
                                                      V::mul (V::sub (txHi, M::floor (txHi)), thirtyTwo)),
                                         V::set (31));
                const I level =
                    M::select (V::lt (idx, V::set (16)), V::sub (V::set (15), idx), V::sub (idx, V::set (16)));
                const F triangle = V::sub (V::div (V::toFloat (level), V::set (7.5f)), one);
                result = take (Triangle, triangle, result);
            }
            if (noiseLanes != 0)
            {
                // The output is taken before the register clocks.
                const I reg = V::load (o.lfsr);
                const I bit = V::bitAnd (reg, V::set (1));
                const F noise = M::select (V::asFloat (V::eq (bit, V::set (1))), V::set (-1.0f), one);
                const I feedback = V::bitAnd (V::bitXor (reg, V::template shiftRight<1> (reg)), V::set (1));
                const I clocked = V::bitOr (V::template shiftRight<1> (reg), V::template shiftLeft<14> (feedback));
                V::store (o.lfsr, M::select (V::bitAnd (V::bitAnd (ok, lanesOf (Noise)), wrap), clocked, reg));
                result = take (Noise, noise, result);
            }
            const bool allOk = V::bits (ok) == allLanes; // no lane to keep as it was
            nextLo = allOk ? stepLo : M::select (V::lowMask (ok), stepLo, nextLo);
            nextHi = allOk ? stepHi : M::select (V::highMask (ok), stepHi, nextHi);
            wraps = V::bitAnd (ok, wrap);
            done = ok;
        }

        if (sawLanes != 0)
        {
            // At most one of the 14 steps of the cycle here.
            const D spLo = V::add (phLo, incLo);
            const D spHi = V::add (phHi, incHi);
            const I steps = V::load (o.sawStep);
            const I ok = V::bitAnd (quick, lanesOf (Sawtooth));
            const D wrapLo = V::ge (spLo, oneD);
            const D wrapHi = V::ge (spHi, oneD);
            const I stepped = V::narrow (wrapLo, wrapHi);
            const I s = V::sub (steps, stepped);
            const I keep = V::lt (s, V::set ((int32_t)ChipOscillator::sawStepsPerCycle));
            const I odd = V::eq (V::bitAnd (s, V::set (1)), V::set (1));
            const I last = V::eq (s, V::set ((int32_t)ChipOscillator::sawStepsPerCycle - 1));
            const I add = V::bitAnd (V::andNot (last, V::bitAnd (stepped, odd)),
                                     V::set ((int32_t)ChipOscillator::sawAccumulatorStep));
            const I oldAcc = V::load (o.sawAccumulator);
            const I acc = V::bitAnd (V::bitAnd (V::add (oldAcc, add), V::set (255)), keep);
            const F saw = V::sub (V::div (V::toFloat (V::template shiftRight<3> (acc)), V::set (15.5f)), one);
            V::store (o.sawAccumulator, M::select (ok, acc, oldAcc));
            V::store (o.sawStep, M::select (ok, V::bitAnd (s, keep), steps));
            wraps = V::bitOr (wraps, V::andNot (keep, ok));
            const D sawLo = V::sub (spLo, V::bitAnd (wrapLo, oneD));
            const D sawHi = V::sub (spHi, V::bitAnd (wrapHi, oneD));
            const bool allOk = V::bits (ok) == allLanes;
            nextLo = allOk ? sawLo : M::select (V::lowMask (ok), sawLo, nextLo);
            nextHi = allOk ? sawHi : M::select (V::highMask (ok), sawHi, nextHi);
            result = take (Sawtooth, saw, result);
            done = V::bitOr (done, ok);
        }

        V::store (o.phase, nextLo);
        if (high)
            V::store (o.phase + W / 2, nextHi);
        V::store (o.wrapped, V::bitOr (V::load (o.wrapped), wraps));
        result = V::bitAnd (V::asFloat (done), result);

        if (const int slow = runLanes & ~V::bits (done); slow != 0)
            result = stepAlone (o, result, slow, follow, pitch.multiplier);
        return result;
    }

    // The lanes of `slow` stepped by ChipOscillator itself, into result. Out of line, so
    // that the vector step keeps no array on its stack.
    [[gnu::noinline, gnu::cold]] static F stepAlone (Oscillators& o, F result, int slow, int follow,
                                                     double multiplier) noexcept
    {
        alignas (32) float values[Lanes::size];
        V::store (values, result);
        for (int l = 0; l < W; ++l)
            if ((slow & (1 << l)) != 0)
            {
                if ((follow & (1 << l)) != 0)
                    o.pitchMultiplier[l] = multiplier;
                values[l] = o.stepAlone (l);
            }
        return V::load (values);
    }

    // VoiceEnvelope::step in every lane of `active`; the other lanes keep their state.
    static F step (Envelopes& e, I active) noexcept
    {
        const F one = V::set (1.0f);
        const F threshold = V::set (0.001f);
        const I st = V::load (e.stage);
        const F lv = V::load (e.level);
        const I sustaining = V::eq (st, V::set ((int32_t)VoiceEnvelope::Sustain));
        if (V::bits (V::andNot (sustaining, active)) == 0)
            return lv; // nothing moves
        const F sus = V::load (e.sustain);
        const I decaying = V::eq (st, V::set ((int32_t)VoiceEnvelope::Decay));
        if (V::bits (V::andNot (decaying, active)) == 0)
        {
            // Every lane that moves decays (the common case after a chord).
            F ld = V::add (lv, V::mul (V::sub (sus, lv), V::load (e.decayCoeff)));
            const F doneD = V::lt (M::abs (V::sub (ld, sus)), threshold);
            ld = M::select (doneD, sus, ld);
            V::store (e.level, M::select (V::asFloat (active), ld, lv));
            V::store (e.stage,
                      M::select (V::bitAnd (active, V::asInt (doneD)), V::set ((int32_t)VoiceEnvelope::Sustain), st));
            return ld;
        }
        const F isA = V::asFloat (V::eq (st, V::set ((int32_t)VoiceEnvelope::Attack)));
        const F isD = V::asFloat (decaying);
        const F isS = V::asFloat (sustaining);
        const F isR = V::asFloat (V::eq (st, V::set ((int32_t)VoiceEnvelope::Release)));

        F la = V::add (lv, V::load (e.attackStep));
        const F doneA = V::bitAnd (isA, V::ge (la, one));
        la = M::select (doneA, one, la);
        F ld = V::add (lv, V::mul (V::sub (sus, lv), V::load (e.decayCoeff)));
        const F doneD = V::bitAnd (isD, V::lt (M::abs (V::sub (ld, sus)), threshold));
        ld = M::select (doneD, sus, ld);
        F lr = V::add (lv, V::mul (V::sub (V::zero(), lv), V::load (e.releaseCoeff)));
        const F doneR = V::bitAnd (isR, V::lt (lr, threshold));
        lr = V::andNot (doneR, lr);

        const F next = M::select (isA, la, M::select (isD, ld, M::select (isR, lr, lv)));
        I nextStage = M::select (V::asInt (doneA), V::set ((int32_t)VoiceEnvelope::Decay), st);
        nextStage = M::select (V::asInt (doneD), V::set ((int32_t)VoiceEnvelope::Sustain), nextStage);
        nextStage = V::andNot (V::asInt (doneR), nextStage);

        V::store (e.level, M::select (V::asFloat (active), next, lv));
        V::store (e.stage, M::select (active, nextStage, st));
        return V::bitAnd (V::bitOr (V::bitOr (isA, isD), V::bitOr (isS, isR)), next);
    }

    // Age, glide and oscillator B's level; false when no lane sounds.
    static bool startSample (Lanes& s) noexcept
    {
        const I sounding = V::andNot (V::eq (V::load (s.ampEnv.stage), V::set (0)), V::load (s.loaded));
        V::store (s.soundingNow, sounding);
        const int soundingLanes = V::bits (sounding);
        if (soundingLanes == 0)
            return false;
        V::store (s.processed, V::sub (V::load (s.processed), sounding));
        if ((s.gliding & soundingLanes) != 0)
            s.stepGlides (soundingLanes);

        const F levelB = V::load (s.oscBLevel);
        const F smoothed = V::add (levelB, V::mul (V::sub (V::load (s.oscBTarget), levelB), V::set (0.005f)));
        V::store (s.oscBLevel, M::select (V::asFloat (sounding), smoothed, levelB));
        return true;
    }

    // Unison copy c of both slots, cross-modulated and mixed into sum.
    static void renderCopy (Lanes& s, int c, F& sum) noexcept
    {
        const I inUse = V::bitAnd (V::load (s.soundingNow), V::load (s.inUnison[c]));
        const int lanesInUse = V::bits (inUse);
        if (lanesInUse == 0)
            return;
        Oscillators& a = s.oscA[c];
        Oscillators& b = s.oscB[c];
        const F amount = V::load (s.crossAmount);
        const I mode = V::load (s.crossMode);
        const I hardSync = V::eq (mode, V::set (2));
        const Pitch pitch{s.following & lanesInUse, V::load (s.followMask), V::set (s.multiplier), s.multiplier};
        const F va = step (a, V::bitAnd (inUse, V::load (a.running)), pitch);

        if ((lanesInUse & s.fmLanes) != 0)
        {
            const I fm = V::eq (mode, V::set (3));
            const F offset = V::bitAnd (V::asFloat (fm), V::mul (V::mul (amount, va), V::set (0.5f)));
            V::store (b.phaseOffset, M::select (V::asFloat (inUse), offset, V::load (b.phaseOffset)));
            // An offset too large for the vector step's floor sends the lane to the oscillator's own.
            const F far = V::nlt (M::abs (offset), V::set (Lanes::maxFastOffset));
            V::store (b.fast, V::andNot (V::asInt (far), V::load (b.fast)));
        }
        if ((lanesInUse & s.syncLanes) != 0)
        {
            const I syncing = V::bitAnd (inUse, hardSync);
            const I restart = V::bitAnd (syncing, V::load (a.wrapped));
            V::store (a.wrapped, V::andNot (syncing, V::load (a.wrapped)));
            V::store (b.phase, V::andNot (V::lowMask (restart), V::load (b.phase)));
            V::store (b.phase + W / 2, V::andNot (V::highMask (restart), V::load (b.phase + W / 2)));
            V::store (b.sawAccumulator, V::andNot (restart, V::load (b.sawAccumulator)));
            V::store (b.sawStep, V::andNot (restart, V::load (b.sawStep)));
        }

        const F vb = step (b, V::bitAnd (inUse, V::load (b.running)), pitch);
        const F bs = V::mul (V::load (s.oscBLevel), vb);
        F mix = V::add (va, bs);
        if ((lanesInUse & (s.ringLanes | s.syncLanes)) != 0)
        {
            const F ringMix = V::add (mix, V::mul (amount, V::sub (V::mul (V::mul (V::set (2.0f), va), vb), bs)));
            const F syncMix = V::add (va, V::mul (V::load (s.syncGain), bs));
            const F ring = V::asFloat (V::eq (mode, V::set (1)));
            mix = M::select (ring, ringMix, M::select (V::asFloat (hardSync), syncMix, mix));
        }
        sum = V::add (sum, V::bitAnd (V::asFloat (inUse), mix));
    }

    // Pressure gain, filter envelope and the cutoff's exponent, after the oscillators.
    static void shapeCutoff (Lanes& s) noexcept
    {
        const I sounding = V::load (s.soundingNow);
        const F gain = V::load (s.pressureGain);
        const F nextGain = V::add (gain, V::mul (V::sub (V::load (s.pressureTarget), gain), V::set (0.005f)));
        V::store (s.pressureGain, M::select (V::asFloat (sounding), nextGain, gain));

        const F fenv = step (s.filterEnv, sounding);
        const F exponent = V::add (V::add (V::add (V::mul (V::load (s.filterEnvAmount), fenv), V::load (s.keyShift)),
                                           V::load (s.velocityShift)),
                                   V::load (s.slideShift));
        V::store (s.cutoffExponent, exponent);
    }

    // The tangent and exponential only while the cutoff moves: the rest of the formula is
    // fixed while the lanes hold the voices.
    static void tuneFilters (Lanes* const* sets, int count) noexcept
    {
        Lanes* moving[Lanes::maxSets];
        F v[Lanes::maxSets];
        int n = 0;
        for (int i = 0; i < count; ++i)
        {
            Lanes& set = *sets[i];
            const F changed = V::neq (V::load (set.cutoffExponent), V::load (set.lastExponent));
            if (V::bits (V::bitAnd (V::load (set.soundingNow), V::asInt (changed))) != 0)
                moving[n++] = &set;
        }
        for (int i = 0; i < n; ++i)
            v[i] = V::mul (V::load (moving[i]->cutoff), M::exp2 (V::load (moving[i]->cutoffExponent)));
        for (int i = 0; i < n; ++i)
        {
            const Lanes& set = *moving[i];
            const F fc = v[i];
            const F omega = M::select (
                V::lt (fc, V::set (20.0f)), V::set (20.0f * pi),
                M::select (V::gt (fc, V::load (set.nyquistLimit)), V::load (set.topOmega), V::mul (V::set (pi), fc)));
            v[i] = M::tan (V::mul (omega, V::load (set.inverseRate)));
        }
        for (int i = 0; i < n; ++i)
        {
            Lanes& set = *moving[i];
            const F g = v[i];
            const F active = V::asFloat (V::load (set.soundingNow));
            const F c1 = V::div (V::set (1.0f), V::add (V::set (1.0f), V::mul (g, V::add (g, V::load (set.k)))));
            const F c2 = V::mul (g, c1);
            V::store (set.a1, M::select (active, c1, V::load (set.a1)));
            V::store (set.a2, M::select (active, c2, V::load (set.a2)));
            V::store (set.a3, M::select (active, V::mul (g, c2), V::load (set.a3)));
            V::store (set.lastExponent, M::select (active, V::load (set.cutoffExponent), V::load (set.lastExponent)));
        }
    }

    static F drive (const Lanes& s, F x) noexcept
    {
        if (!s.driven)
            return x;
        const F amount = V::load (s.driveAmount);
        const F shaped = V::add (x, V::mul (V::sub (M::tanh (V::mul (V::load (s.driveGain), x)), x), amount));
        return M::select (V::gt (amount, V::zero()), shaped, x);
    }

    static F filter (Lanes& s, F x) noexcept
    {
        const F active = V::asFloat (V::load (s.soundingNow));
        const F c1 = V::load (s.a1);
        const F c2 = V::load (s.a2);
        const F s1 = V::load (s.ic1eq);
        const F s2 = V::load (s.ic2eq);
        const F d = V::sub (x, s2);
        const F band = V::add (V::mul (c1, s1), V::mul (c2, d));
        const F low = V::add (V::add (s2, V::mul (c2, s1)), V::mul (V::load (s.a3), d));
        const F two = V::set (2.0f);
        V::store (s.ic1eq, M::select (active, V::sub (V::mul (two, band), s1), s1));
        V::store (s.ic2eq, M::select (active, V::sub (V::mul (two, low), s2), s2));
        const I type = V::load (s.filterType);
        const F high = V::sub (V::sub (x, V::mul (V::load (s.k), band)), low);
        return M::select (V::asFloat (V::eq (type, V::set ((int32_t)VoiceFilter::HP))), high,
                          M::select (V::asFloat (V::eq (type, V::set ((int32_t)VoiceFilter::BP))), band, low));
    }

    static F amplify (Lanes& s, F y) noexcept
    {
        const I sounding = V::load (s.soundingNow);
        const F aenv = step (s.ampEnv, sounding);
        const F out = V::add (V::mul (V::mul (V::mul (y, aenv), V::load (s.velocity)), V::load (s.pressureGain)),
                              V::set (1e-25f));
        return V::bitAnd (V::asFloat (sounding), out);
    }

    // Oscillators::updateIncrement after a new pitch multiplier m, for the lanes of `lanes`:
    // only the step and what follows from it change. The other lanes' steps may change too,
    // as nothing steps them before the lanes are loaded again.
    static void retune (Oscillators& o, I lanes, int laneBits, D m) noexcept
    {
        constexpr int half = W / 2;
        constexpr int lowLanes = (1 << half) - 1;
        const D zeroD = V::set (0.0);
        const D limit = V::set (0.9);
        D inRange[2] = {zeroD, zeroD};
        for (int h = 0; h < 2; ++h)
        {
            if ((laneBits & (h == 0 ? lowLanes : lowLanes << half)) == 0)
                continue;
            double* const inc = o.inc + h * half;
            double* const multiplier = o.pitchMultiplier + h * half;
            const D step = V::mul (V::load (o.stepBase + h * half), m);
            V::store (inc, step);
            V::store (multiplier,
                      M::select (h == 0 ? V::lowMask (lanes) : V::highMask (lanes), m, V::load (multiplier)));
            inRange[h] = V::bitAnd (V::ge (step, zeroD), V::ge (limit, step));
        }
        if ((o.kindLanes[0] & laneBits) != 0)
        {
            const F dt = V::toFloat (V::load (o.inc), V::load (o.inc + half));
            V::store (o.dt, dt);
            V::store (o.invDt, V::bitAnd (V::gt (dt, V::zero()), V::div (V::set (1.0f), dt)));
        }
        const F offsetOk = V::lt (M::abs (V::load (o.phaseOffset)), V::set (Lanes::maxFastOffset));
        const I fast =
            V::bitAnd (V::bitAnd (V::load (o.steady), V::narrow (inRange[0], inRange[1])), V::asInt (offsetOk));
        V::store (o.fast, M::select (lanes, fast, V::load (o.fast)));
    }

    // Lanes::setPitchMultiplier: every copy in use of every sounding lane. While the same
    // lanes sound, none of them cross-modulates by frequency and every step stays in range,
    // the lanes follow the set's multiplier and nothing else changes here.
    static void setPitchMultiplier (Lanes& s, double multiplier) noexcept
    {
        const I sounding = V::andNot (V::eq (V::load (s.ampEnv.stage), V::set (0)), V::load (s.loaded));
        const int soundingLanes = V::bits (sounding);
        if (soundingLanes == 0)
            return;
        const bool canFollow = (s.fmLanes & soundingLanes) == 0 && multiplier >= 0.0;
        if (canFollow && s.following == soundingLanes && s.widestStep * multiplier <= 0.9)
        {
            s.multiplier = multiplier;
            return;
        }
        s.unfollow (s.following);
        const D m = V::set (multiplier);
        for (int c = 0; c < ModernVoice::maxUnison; ++c)
        {
            const I lanes = V::bitAnd (sounding, V::load (s.inUnison[c]));
            const int laneBits = V::bits (lanes);
            if (laneBits == 0)
                break; // the copies in use of each lane come first
            retune (s.oscA[c], lanes, laneBits, m);
            retune (s.oscB[c], lanes, laneBits, m);
        }
        if (!canFollow)
            return;
        const double widest = s.widestStepOf (soundingLanes);
        if (widest * multiplier <= 0.9)
        {
            s.multiplier = multiplier;
            s.widestStep = widest;
            s.following = soundingLanes;
            V::store (s.followMask, sounding);
        }
    }

    static bool process (Lanes* const* sets, int count, float* out) noexcept
    {
        Lanes* live[Lanes::maxSets];
        int index[Lanes::maxSets];
        int n = 0;
        int mostCopies = 0;
        for (int i = 0; i < count; ++i)
        {
            V::store (out + i * W, V::zero());
            if (startSample (*sets[i]))
            {
                index[n] = i;
                live[n++] = sets[i];
                mostCopies = sets[i]->copies > mostCopies ? sets[i]->copies : mostCopies;
            }
        }
        if (n == 0)
            return false;

        F sums[Lanes::maxSets];
        for (int j = 0; j < n; ++j)
            sums[j] = V::zero();
        for (int c = 0; c < mostCopies; ++c)
            for (int j = 0; j < n; ++j)
                if (c < live[j]->copies)
                    renderCopy (*live[j], c, sums[j]);
        for (int j = 0; j < n; ++j)
            shapeCutoff (*live[j]);
        tuneFilters (live, n);

        F x[Lanes::maxSets];
        for (int j = 0; j < n; ++j)
            x[j] = drive (*live[j], V::mul (V::load (live[j]->unisonNorm), sums[j]));
        for (int j = 0; j < n; ++j)
            x[j] = filter (*live[j], x[j]);
        for (int j = 0; j < n; ++j)
            V::store (out + index[j] * W, amplify (*live[j], x[j]));
        return true;
    }
};

} // namespace vesk
