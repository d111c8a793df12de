/*
 * Tests ChipOscillator, whose process() steps a phase by phaseIncrement and renders pulse,
 * triangle, sawtooth or noise from it. makeOsc sets rate, waveform and frequency in that order.
 * Cases cover the increment guard, pulse duty and PolyBLEP edges, and the 32-step triangle. They
 * also cover the 7-level sawtooth and the 15-bit shift-register noise against a reference. The
 * last cases check phase range under extreme multipliers, and the difference between restart and
 * clear.
 */
#include "engine/ChipOscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using vesk::ChipOscillator;
using vesk::ChipWaveform;

namespace
{
ChipOscillator makeOsc (ChipWaveform w, float hz, double sr = 48000.0)
{
    ChipOscillator osc;
    osc.setSampleRate (sr);
    osc.setWaveform (w);
    osc.setFrequency (hz);
    return osc;
}
} // namespace

TEST (ChipOscillator, IncrementIsZeroWithoutRateOrFrequency)
{
    struct Case
    {
        double sr;
        float hz;
        double expected;
    };
    // The increment is frequency / rate, so 480 / 48000 = 0.01. A zero, negative or NaN rate, or a
    // frequency of zero or below, gives 0.
    const Case cases[] = {{48000.0, 480.0f, 0.01}, {0.0, 480.0f, 0.0},
                          {-1.0, 480.0f, 0.0},     {std::numeric_limits<double>::quiet_NaN(), 480.0f, 0.0},
                          {48000.0, 0.0f, 0.0},    {48000.0, -5.0f, 0.0}};
    for (const auto& c : cases)
    {
        auto osc = makeOsc (vesk::Pulse50, c.hz, c.sr);
        EXPECT_DOUBLE_EQ (osc.phaseIncrement, c.expected) << c.sr << " Hz rate, " << c.hz << " Hz";
    }
}

TEST (ChipOscillator, UnknownWaveformIsSilentAndHoldsPhase)
{
    auto osc = makeOsc (vesk::Pulse50, 1000.0f);
    osc.phase = 0.3;
    // 7 is outside the waveforms the tests name. process() then returns 0 and leaves the phase
    // alone.
    osc.waveform = static_cast<ChipWaveform> (7);
    EXPECT_EQ (osc.process(), 0.0f);
    EXPECT_EQ (osc.phase, 0.3);
}

TEST (ChipOscillator, NonPulseWaveformKeepsDutyAndPulseSetsItsOwn)
{
    // Only pulse waveforms write duty. Triangle and noise keep whatever duty was last set.
    ChipOscillator osc;
    osc.setWaveform (vesk::Pulse75);
    EXPECT_EQ (osc.duty, 0.75f);
    osc.setWaveform (vesk::Triangle);
    EXPECT_EQ (osc.duty, 0.75f);
    osc.setWaveform (vesk::Noise);
    EXPECT_EQ (osc.duty, 0.75f);
    osc.setWaveform (vesk::Pulse12);
    EXPECT_EQ (osc.duty, 0.125f);
    osc.setWaveform (vesk::Pulse25);
    EXPECT_EQ (osc.duty, 0.25f);
}

TEST (ChipOscillator, PulseMeanFollowsDuty)
{
    for (auto w : {vesk::Pulse12, vesk::Pulse25, vesk::Pulse50, vesk::Pulse75})
    {
        auto osc = makeOsc (w, 480.0f); // exactly 100 samples per cycle
        double sum = 0.0;
        float peak = 0.0f;
        for (int i = 0; i < 10000; ++i)
        {
            const float s = osc.process();
            sum += s;
            peak = std::max (peak, std::abs (s));
        }
        // A ±1 pulse that is high for a duty fraction of the cycle averages 2 * duty - 1, for
        // example 0.5 for Pulse75.
        EXPECT_NEAR (sum / 10000.0, 2.0 * osc.duty - 1.0, 0.01) << "waveform " << w;
        EXPECT_LE (peak, 1.0f);
        EXPECT_GE (osc.phase, 0.0);
        EXPECT_LT (osc.phase, 1.0);
    }
}

TEST (ChipOscillator, PulseEdgesAreSmoothedByPolyBlep)
{
    auto osc = makeOsc (vesk::Pulse50, 480.0f);
    // phase 0 sits on the rising edge: the correction pulls the first sample to 0.
    EXPECT_FLOAT_EQ (osc.process(), 0.0f);
    // halfway through the first sample after the falling edge: f = 0.5, out = -1 - (1 - 0.25 - 1).
    osc.phase = 0.505;
    EXPECT_NEAR (osc.process(), -1.0f - (2.0f * 0.5f - 0.25f - 1.0f), 1e-4f);
}

TEST (ChipOscillator, TriangleStepsThroughThirtyTwoLevels)
{
    auto osc = makeOsc (vesk::Triangle, 1.0f, 32.0); // one level per sample
    std::vector<float> out;
    for (int i = 0; i < 32; ++i)
        out.push_back (osc.process());
    // The phase advances before reading, so the first sample shows level 14.
    EXPECT_FLOAT_EQ (out[0], 14.0f / 7.5f - 1.0f);
    // Levels 15 down to 0 and back up, each held two samples, mapped as level / 7.5 - 1: level 0
    // gives -1 and level 15 gives 1.
    EXPECT_FLOAT_EQ (out[14], -1.0f);
    EXPECT_FLOAT_EQ (out[15], -1.0f);
    EXPECT_FLOAT_EQ (out[30], 1.0f);
    EXPECT_FLOAT_EQ (out[31], 1.0f); // wrapped back to index 0
}

TEST (ChipOscillator, SawtoothCycleHasSevenLevels)
{
    // 14 steps per cycle at one step per sample.
    auto osc = makeOsc (vesk::Sawtooth, 1.0f, 14.0);
    // Seven levels, each held for two steps, with the 14th step wrapping to -1. cycleWrapped is
    // set once the cycle completes.
    const float expected[] = {-0.677419f, -0.677419f, -0.354839f, -0.354839f, -0.032258f, -0.032258f, 0.354839f,
                              0.354839f,  0.677419f,  0.677419f,  1.0f,       1.0f,       1.0f,       -1.0f};
    osc.phase = 0.5; // mid-step, so no rounding decides a step
    for (int i = 0; i < 14; ++i)
        EXPECT_NEAR (osc.process(), expected[i], 1e-5f) << "step " << i;
    EXPECT_TRUE (osc.cycleWrapped);
}

TEST (ChipOscillator, NoiseFollowsTheLongShiftRegisterSequence)
{
    // At 1000 Hz and a rate of 1000 the register clocks once per sample. Phase 0.5 keeps each
    // clock off a rounding boundary.
    auto osc = makeOsc (vesk::Noise, 1000.0f, 1000.0); // one clock per sample
    osc.phase = 0.5;
    uint16_t reference = 1;
    for (int i = 0; i < 40000; ++i)
    {
        const float expected = (reference & 1u) ? -1.0f : 1.0f;
        ASSERT_EQ (osc.process(), expected) << "sample " << i;
        // Reference register: the feedback is bit 0 XOR bit 1, shifted in at bit 14. The output is
        // -1 while bit 0 is set.
        const uint16_t fb = (uint16_t)((reference ^ (reference >> 1)) & 1u);
        reference = (uint16_t)((reference >> 1) | (fb << 14));
    }
    EXPECT_NE (osc.lfsr, 0);

    // Period 32767: after exactly that many clocks the register is back at 1.
    auto fresh = makeOsc (vesk::Noise, 1000.0f, 1000.0);
    fresh.phase = 0.5;
    for (int i = 0; i < 32767; ++i)
        fresh.process();
    EXPECT_EQ (fresh.lfsr, 1);
}

TEST (ChipOscillator, NoiseStartsLowUntilItsFirstClock)
{
    auto osc = makeOsc (vesk::Noise, 100.0f, 1000.0); // a clock about every 10 samples
    int samples = 0;
    while (!osc.cycleWrapped && samples < 20)
    {
        EXPECT_EQ (osc.process(), -1.0f);
        ++samples;
    }
    EXPECT_GE (samples, 10);
    EXPECT_LE (samples, 11);
    EXPECT_EQ (osc.process(), 1.0f); // the first clock shifted a 1 into bit 14
}

TEST (ChipOscillator, ExtremePitchMultipliersKeepThePhaseInRange)
{
    // Huge, infinite, NaN and negative multipliers must still give finite samples and a phase in
    // [0, 1). They must also leave a nonzero register, which is needed because an all-zero
    // register would never change again under this feedback.
    const double extremes[] = {1.0e9, 1.0e300, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), -3.7};
    for (auto w : {vesk::Pulse50, vesk::Triangle, vesk::Sawtooth, vesk::Noise})
        for (double m : extremes)
        {
            auto osc = makeOsc (w, 440.0f);
            osc.pitchMultiplier = m;
            for (int i = 0; i < 4; ++i)
            {
                const float s = osc.process();
                EXPECT_TRUE (std::isfinite (s));
                EXPECT_GE (osc.phase, 0.0) << "waveform " << w << " multiplier " << m;
                EXPECT_LT (osc.phase, 1.0) << "waveform " << w << " multiplier " << m;
            }
            EXPECT_NE (osc.lfsr, 0);
        }
}

TEST (ChipOscillator, RestartAndClear)
{
    auto saw = makeOsc (vesk::Sawtooth, 1000.0f);
    for (int i = 0; i < 30; ++i)
        saw.process();
    saw.lfsr = 77;
    saw.phaseOffset = 0.2f;
    // restart zeroes the phase, the sawtooth step and accumulator, and phaseOffset. Only clear
    // returns lfsr to 1.
    saw.restart();
    EXPECT_EQ (saw.phase, 0.0);
    EXPECT_EQ (saw.sawStep, 0);
    EXPECT_EQ (saw.sawAccumulator, 0);
    EXPECT_EQ (saw.phaseOffset, 0.0f);
    EXPECT_EQ (saw.lfsr, 77); // restart only resets the state of the current waveform

    saw.clear();
    EXPECT_EQ (saw.lfsr, 1);
}

TEST (ChipOscillator, SawtoothSkipsStepsAtHighRates)
{
    // Taking 1, 2, 3 or 5 steps per sample lands on the same levels as stepping one by one.
    auto single = makeOsc (vesk::Sawtooth, 1.0f, 14.0);
    single.phase = 0.5;
    std::vector<float> levels;
    for (int i = 0; i < 14 * 5; ++i)
        levels.push_back (single.process());
    for (int stride : {1, 2, 3, 5})
    {
        auto osc = makeOsc (vesk::Sawtooth, (float)stride, 14.0);
        osc.phase = 0.5;
        // At frequency s, the oscillator must match every s-th level of the single-step run, index
        // i * s - 1.
        for (int i = 1; i * stride <= (int)levels.size(); ++i)
            ASSERT_EQ (osc.process(), levels[(size_t)(i * stride - 1)]) << "stride " << stride << " sample " << i;
    }
}
