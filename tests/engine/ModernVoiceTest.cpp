/*
 * Tests for ModernVoice and its parts. Covered are unison detune ratios and when detune takes
 * effect, the crossMix formula, cross modulation and hard sync between oscillators A and B, and
 * VoiceFilter damping, cutoff limits, passband, fastTan accuracy and cutoff modulation. Further
 * tests check VoiceEnvelope stepping, idle and silent output, glide, unusable sample rates, a
 * 64-bit age, fastTanh accuracy and unison copies with their own waveform. Most tests build a
 * voice at 48 kHz and read its public fields after noteOn and process().
 */
#include "engine/ModernVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using vesk::ModernVoice;
using vesk::VoiceEnvelope;

namespace
{
constexpr double rate = 48000.0;

struct VoiceFixture : ::testing::Test
{
    ModernVoice voice;

    void SetUp() override { voice.setSampleRate (rate); }

    // The cutoff the filter was last tuned to, recovered from its coefficients.
    float effectiveCutoff() const
    {
        // For this filter's coefficients, a2 / a1 is taken as g = tan(pi·fc / rate), so
        // atan(g)·rate / pi gives the cutoff back.
        const double g = (double)voice.filter.a2 / (double)voice.filter.a1;
        return (float)(std::atan (g) * rate / 3.14159265358979323846);
    }
};
} // namespace

// Copies are spread evenly over ±cents/2. With 3 copies at 20 cents the offsets are -10, 0 and +10
// cents, and 2^(-10/1200) = 0.994240. With 2 copies at 10 cents they are ±5. With 7 copies at 60
// cents the step is 10 cents. A request for 9 copies is held to 7.
TEST_F (VoiceFixture, UnisonDetuneRatiosSpreadEvenly)
{
    struct Case
    {
        int count;
        float cents;
        float expected[7];
    };
    const Case cases[] = {
        {3, 20.0f, {0.994240f, 1.0f, 1.005793f}},
        {2, 10.0f, {0.997116f, 1.002892f}},
        {7, 60.0f, {0.982821f, 0.988514f, 0.994240f, 1.0f, 1.005793f, 1.011619f, 1.017480f}},
        {9, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}}, // count clamped to 7
    };
    for (const auto& c : cases)
    {
        voice.setUnisonDetune (c.cents);
        voice.setUnisonCount (c.count);
        const int n = voice.unisonCount;
        ASSERT_EQ (n, std::min (c.count, 7));
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR (voice.detuneRatios[k], c.expected[k], 2e-6f) << c.count << " copies, copy " << k;
    }
}

TEST_F (VoiceFixture, SingleCopyIgnoresUnisonDetuneButNotOscillatorBDetune)
{
    voice.setUnisonDetune (50.0f);
    voice.setOscBDetune (7.0f);
    voice.noteOn (69, 1.0f, 440.0f);
    EXPECT_FLOAT_EQ (voice.oscA[0].frequency, 440.0f);
    EXPECT_NEAR (voice.oscB[0].frequency, 440.0f * std::pow (2.0f, 7.0f / 12.0f), 1e-3f);
}

// Detune changes leave the sounding note alone and apply from the next note-on. Then 3 copies at
// 100 cents put copy 0 at -50 cents, and the 12-semitone osc B puts middle copy 1 at 880 Hz.
TEST_F (VoiceFixture, DetuneChangesApplyFromTheNextNote)
{
    voice.setUnisonCount (3);
    voice.noteOn (69, 1.0f, 440.0f);
    const float before = voice.oscA[0].frequency;
    voice.setUnisonDetune (100.0f);
    voice.setOscBDetune (12.0f);
    voice.process();
    EXPECT_EQ (voice.oscA[0].frequency, before);
    EXPECT_EQ (voice.oscB[0].frequency, before);

    voice.noteOn (69, 1.0f, 440.0f);
    EXPECT_NEAR (voice.oscA[0].frequency, 440.0f * std::pow (2.0f, -50.0f / 1200.0f), 1e-3f);
    EXPECT_NEAR (voice.oscB[1].frequency, 880.0f, 1e-3f);
}

// In mode 0, and in mode 1 at amount 0, the copy gives a + level·b. Mode 1 at full amount gives a
// + 2ab with level ignored, e.g. a = -1, b = 1 → -3. At amount 0.5 with a = b = 1 and level 0.5 it
// gives 2.25. Mode 2 gives a + 0.3·b at amount 0 and a + b at full, with level 1.
TEST (ModernVoiceCrossMix, ContributionOfOneCopy)
{
    struct Case
    {
        int mode;
        float amount, a, b, level, expected;
    };
    const Case cases[] = {
        {0, 1.0f, 0.5f, -1.0f, 0.8f, 0.5f - 0.8f},
        {1, 1.0f, 0.5f, -1.0f, 0.8f, 0.5f + 2.0f * 0.5f * -1.0f}, // ring at full: a + 2ab, level ignored
        {1, 1.0f, -1.0f, 1.0f, 0.3f, -3.0f},
        {1, 0.0f, 0.5f, -1.0f, 0.8f, 0.5f - 0.8f},
        {1, 0.5f, 1.0f, 1.0f, 0.5f, 1.0f + 0.5f + 0.5f * (2.0f - 0.5f)},
        {2, 0.0f, 0.5f, 1.0f, 1.0f, 0.5f + 0.3f},
        {2, 1.0f, 0.5f, 1.0f, 1.0f, 1.5f},
        {3, 1.0f, 0.5f, 1.0f, 0.5f, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (ModernVoice::crossMix (c.mode, c.amount, c.a, c.b, c.level), c.expected)
            << "mode " << c.mode << " amount " << c.amount;
}

// With oscillator A off, cross modes 1-3 must leave osc B's output bit-identical to a voice with
// no cross modulation.
TEST (ModernVoiceCrossMod, NeedsBothOscillatorsOn)
{
    for (int mode : {1, 2, 3})
    {
        ModernVoice plain, crossed;
        for (auto* v : {&plain, &crossed})
        {
            v->setSampleRate (rate);
            v->setOscAEnabled (false);
            v->setOscBEnabled (true);
            v->setWaveformB (vesk::Sawtooth);
            v->noteOn (60, 1.0f, 261.63f);
        }
        crossed.crossMode = mode;
        crossed.crossAmount = 1.0f;
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (crossed.process(), plain.process()) << "mode " << mode << " sample " << i;
    }
}

// At 480 Hz and 48 kHz, A wraps every 100 samples, about ten times in 1000 samples. In each
// wrapping sample, B's phase must equal exactly one increment.
TEST (ModernVoiceCrossMod, SyncRestartsOscillatorBWithA)
{
    ModernVoice v;
    v.setSampleRate (rate);
    v.setOscBEnabled (true);
    v.setOscBDetune (7.0f);
    v.crossMode = 2;
    v.crossAmount = 1.0f;
    v.noteOn (69, 1.0f, 480.0f);
    int restarts = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const double phaseA = v.oscA[0].phase;
        v.process();
        if (v.oscA[0].phase < phaseA)
        {
            // B restarted from 0 within the sample in which A wrapped.
            EXPECT_DOUBLE_EQ (v.oscB[0].phase, v.oscB[0].phaseIncrement) << "sample " << i;
            ++restarts;
        }
    }
    EXPECT_GE (restarts, 9);
}

// These values fit k = 1/(0.5 + 24·r²) with r held to 0..1: r ≤ 0 gives 2, 0.5 gives 1/6.5, and 1
// or more gives 1/24.5.
TEST (VoiceFilterDamping, FollowsResonance)
{
    struct Case
    {
        float resonance, k;
    };
    const Case cases[] = {{-0.5f, 2.0f}, {0.0f, 2.0f}, {0.5f, 1.0f / 6.5f}, {1.0f, 1.0f / 24.5f}, {3.0f, 1.0f / 24.5f}};
    for (const auto& c : cases)
    {
        VoiceFilter f;
        f.setCoefficients (1000.0f, c.resonance);
        EXPECT_FLOAT_EQ (f.k, c.k) << "resonance " << c.resonance;
    }

    // One filter taken through the same resonances, with the cutoff moving in between.
    VoiceFilter f;
    float cutoff = 500.0f;
    for (const auto& c : cases)
    {
        // Retuning from one cutoff to another must give the same coefficients as a fresh filter,
        // so nothing from the earlier cutoff may remain.
        f.setCoefficients (cutoff, c.resonance);
        f.setCoefficients (cutoff *= 1.5f, c.resonance);
        EXPECT_FLOAT_EQ (f.k, c.k) << "resonance " << c.resonance;
        VoiceFilter fresh;
        fresh.setCoefficients (cutoff, c.resonance);
        EXPECT_EQ (f.a1, fresh.a1) << "resonance " << c.resonance;
    }
}

TEST (VoiceFilterRange, CutoffIsHeldBetween20HzAndNearNyquist)
{
    // The a2 coefficient stands in for the whole tuning of the filter at the requested cutoff.
    auto coeffs = [] (float fc)
    {
        VoiceFilter f;
        f.sampleRate = rate;
        f.setCoefficients (fc, 0.3f);
        return f.a2;
    };
    // Cutoffs are held to at least 20 Hz and at most 0.99 of Nyquist, 23760 Hz at 48 kHz.
    // Neighbouring cutoffs must still differ.
    EXPECT_EQ (coeffs (5.0f), coeffs (20.0f));
    EXPECT_EQ (coeffs (-100.0f), coeffs (20.0f));
    EXPECT_FLOAT_EQ (coeffs (30000.0f), coeffs (0.99f * 24000.0f));
    EXPECT_NE (coeffs (1000.0f), coeffs (1001.0f));
}

// After 20000 samples of constant input, only the low-pass passes DC, at unit gain.
TEST (VoiceFilterResponse, PassesAndStopsAsItsTypeSays)
{
    // A DC input after settling: the low-pass passes it, high-pass and band-pass block it.
    const struct
    {
        VoiceFilter::Type type;
        float dcGain;
    } cases[] = {{VoiceFilter::LP, 1.0f}, {VoiceFilter::HP, 0.0f}, {VoiceFilter::BP, 0.0f}};
    for (const auto& c : cases)
    {
        VoiceFilter f;
        f.sampleRate = rate;
        f.type = c.type;
        f.setCoefficients (1000.0f, 0.1f);
        float y = 0.0f;
        for (int i = 0; i < 20000; ++i)
            y = f.tick (1.0f);
        EXPECT_NEAR (y, c.dcGain, 1e-4f) << "type " << c.type;
    }
}

// The reference key is 60. Key tracking 1 gives an octave per octave of key, e.g. 72 → ×2 and 48 →
// ×0.5, and half tracking at key 84 also gives ×2. Velocity amount 0.25 gives one octave at full
// velocity and half an octave (×1.414) at velocity 0.5. With zero filter attack, envelope amount 1
// adds an octave on the first sample.
TEST_F (VoiceFixture, CutoffFollowsKeyVelocityAndEnvelope)
{
    struct Case
    {
        int note;
        float velocity, keyTrack, velAmount, envAmount, factor;
    };
    const Case cases[] = {
        {72, 1.0f, 1.0f, 0.0f, 0.0f, 2.0f},       {48, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f},
        {84, 1.0f, 0.5f, 0.0f, 0.0f, 2.0f},       {60, 1.0f, 0.0f, 0.25f, 0.0f, 2.0f},
        {60, 0.5f, 0.0f, 0.25f, 0.0f, 1.414214f}, {60, 1.0f, 0.0f, 0.0f, 1.0f, 2.0f}, // filter env at 1
    };
    for (const auto& c : cases)
    {
        voice.reset();
        voice.setFilterAdsr (0.0f, 0.1f, 1.0f, 0.1f);
        voice.setFilter (1000.0f, 0.1f, VoiceFilter::LP, c.envAmount, c.keyTrack, c.velAmount);
        voice.noteOn (c.note, c.velocity, 440.0f);
        voice.process();
        EXPECT_NEAR (effectiveCutoff(), 1000.0f * c.factor, 0.5f) << "note " << c.note;
    }
}

// At a 10 Hz rate, a 0.3 s attack lasts 3 steps of 1/3. The third step must land on exactly 1 and
// move to Decay. Decay runs until Sustain, where each step gives 0.5. A zero release reaches Idle
// and 0 at once, and an unknown stage gives 0.
TEST (VoiceEnvelopeSteps, AttackDecayReleaseAndIdle)
{
    VoiceEnvelope env;
    env.sampleRate = 10.0;
    env.attack = 0.3f; // 3 samples, 1/3 does not sum to exactly 1
    env.decay = 0.1f;
    env.sustain = 0.5f;
    env.release = 0.0f;
    env.updateCoefficients();
    env.stage = VoiceEnvelope::Attack;
    EXPECT_NEAR (env.step(), 1.0f / 3.0f, 1e-6f);
    env.step();
    EXPECT_EQ (env.step(), 1.0f); // the sample that reaches the top has gain exactly 1
    EXPECT_EQ (env.stage, VoiceEnvelope::Decay);
    int guard = 0;
    while (env.stage == VoiceEnvelope::Decay && ++guard < 1000)
        env.step();
    EXPECT_EQ (env.stage, VoiceEnvelope::Sustain);
    EXPECT_EQ (env.step(), 0.5f);
    env.stage = VoiceEnvelope::Release;
    EXPECT_EQ (env.step(), 0.0f); // release 0 ends at once
    EXPECT_EQ (env.stage, VoiceEnvelope::Idle);
    env.stage = 9;
    EXPECT_EQ (env.step(), 0.0f);
}

// With zero attack, the first sample already has gain 1 and the envelope has moved on to Decay.
TEST_F (VoiceFixture, ZeroAttackGivesFullGainOnTheFirstSample)
{
    voice.setAdsr (0.0f, 0.1f, 1.0f, 0.1f);
    voice.noteOn (60, 1.0f, 261.63f);
    voice.process();
    EXPECT_EQ (voice.ampEnv.level, 1.0f);
    EXPECT_EQ (voice.ampEnv.stage, VoiceEnvelope::Decay);
}

// An idle voice gives exactly 0. A held voice with both oscillators off gives the constant 1e-25
// on every sample.
TEST_F (VoiceFixture, SilentSustainedVoiceOutputsTinyOffsetAndIdleVoiceZero)
{
    EXPECT_EQ (voice.process(), 0.0f);
    voice.setOscAEnabled (false);
    voice.noteOn (60, 1.0f, 261.63f);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (voice.process(), 1e-25f);
}

// After reset, the first note starts at its pitch without gliding. A legato note keeps the phases,
// and each sample moves baseFrequency by coeff times the remaining gap, e.g. 220 + 220·coeff after
// one sample. After one second it lands on exactly 440. With portamento off, the phase restarts at
// 0 and the pitch applies at once.
TEST_F (VoiceFixture, GlideKeepsPhasesAndMovesExponentially)
{
    voice.setPortamento (true, 0.01f);
    voice.noteOn (57, 1.0f, 220.0f);
    EXPECT_EQ (voice.oscA[0].frequency, 220.0f); // first note after reset does not glide
    for (int i = 0; i < 50; ++i)
        voice.process();
    const double phase = voice.oscA[0].phase;
    ASSERT_GT (phase, 0.0);

    voice.noteOn (69, 1.0f, 440.0f);
    EXPECT_EQ (voice.oscA[0].phase, phase); // legato: phases kept
    const float coeff = voice.glide.coeff;
    voice.process();
    EXPECT_NEAR (voice.baseFrequency, 220.0f + 220.0f * coeff, 1e-3f);
    for (int i = 0; i < 48000; ++i)
        voice.process();
    EXPECT_EQ (voice.baseFrequency, 440.0f);

    voice.setPortamento (false, 0.01f);
    voice.noteOn (60, 1.0f, 261.63f);
    EXPECT_EQ (voice.oscA[0].phase, 0.0); // without glide every note restarts
    EXPECT_EQ (voice.oscA[0].frequency, 261.63f);
}

// A zero, negative or NaN rate that follows a valid one must leave a phase increment of 0 and
// finite output.
TEST (ModernVoiceRate, UnusableRateSilencesOscillators)
{
    for (double sr : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
    {
        ModernVoice v;
        v.setSampleRate (48000.0);
        v.setSampleRate (sr);
        v.setOscBEnabled (true);
        v.noteOn (60, 1.0f, 261.63f);
        EXPECT_EQ (v.oscA[0].phaseIncrement, 0.0);
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE (std::isfinite (v.process()));
    }
}

// age is a 64-bit count, so each process() call can carry it past the largest 32-bit value.
TEST_F (VoiceFixture, AgeCountsPastThe32BitRange)
{
    voice.noteOn (60, 1.0f, 261.63f);
    voice.age = std::numeric_limits<int32_t>::max();
    voice.process();
    EXPECT_GT (voice.age, (int64_t)std::numeric_limits<int32_t>::max());
}

// The highest key at 12.5 kHz, with 7 copies, ring modulation, full drive and a fully resonant
// band-pass pushed by envelope amount 4, must stay finite for one second.
TEST_F (VoiceFixture, DriveAndResonanceStayFinite)
{
    voice.setOscBEnabled (true);
    voice.setUnisonCount (7);
    voice.setFilter (20000.0f, 1.0f, VoiceFilter::BP, 4.0f, 1.0f, 1.0f);
    voice.filter.drive = 1.0f;
    voice.crossMode = 1;
    voice.crossAmount = 1.0f;
    voice.noteOn (127, 1.0f, 12543.9f);
    for (int i = 0; i < 48000; ++i)
        ASSERT_TRUE (std::isfinite (voice.process())) << i;
}

// Over -20..20 in steps of 0.0005, fastTanh stays within 1e-6 of std::tanh. It gives exactly 0 at
// 0 and saturates to ±1 for huge and infinite inputs.
TEST (ModernVoiceDrive, SaturationFollowsTanh)
{
    float worst = 0.0f;
    for (int i = -40000; i <= 40000; ++i)
    {
        const float x = (float)i * 0.0005f;
        worst = std::max (worst, std::abs (ModernVoice::fastTanh (x) - std::tanh (x)));
    }
    EXPECT_LT (worst, 1e-6f);
    EXPECT_EQ (ModernVoice::fastTanh (0.0f), 0.0f);
    EXPECT_NEAR (ModernVoice::fastTanh (1.0e30f), 1.0f, 1e-6f);
    EXPECT_NEAR (ModernVoice::fastTanh (-std::numeric_limits<float>::infinity()), -1.0f, 1e-6f);
}

TEST_F (VoiceFixture, CopiesWithDifferentWaveformsEachUseTheirOwn)
{
    // Copies normally share their slot's waveform; a copy set apart still steps as its own.
    voice.setUnisonCount (2);
    voice.noteOn (60, 1.0f, 261.63f);
    voice.oscA[1].setWaveform (vesk::Noise);
    // The clones are stepped alone as references. The voice's copies must match their phase and
    // noise register, so each copy is stepped by its own waveform.
    vesk::ChipOscillator pulse = voice.oscA[0];
    vesk::ChipOscillator noise = voice.oscA[1];
    for (int i = 0; i < 1000; ++i)
    {
        voice.process();
        pulse.process();
        noise.process();
    }
    EXPECT_EQ (voice.oscA[0].phase, pulse.phase);
    EXPECT_EQ (voice.oscA[1].phase, noise.phase);
    EXPECT_EQ (voice.oscA[1].lfsr, noise.lfsr);
    EXPECT_NE (noise.lfsr, 1);
}

// The range tested, 0 to 0.995·π/2, covers pi·fc/fs for every cutoff allowed up to 0.99 of
// Nyquist, with relative error below 1e-6. Outside it the result equals std::tan.
TEST (VoiceFilterTangent, MatchesTheLibraryOverTheCutoffRange)
{
    float worst = 0.0f;
    for (int i = 0; i <= 100000; ++i)
    {
        const float x = 0.995f * 1.5707963f * (float)i / 100000.0f;
        const double exact = std::tan ((double)x);
        if (exact > 0.0)
            worst = std::max (worst, (float)std::abs (VoiceFilter::fastTan (x) / exact - 1.0));
    }
    EXPECT_LT (worst, 1e-6f);
    EXPECT_FLOAT_EQ (VoiceFilter::fastTan (2.0f), std::tan (2.0f)); // outside the range: the library
}
