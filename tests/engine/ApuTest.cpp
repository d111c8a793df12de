/*
 * Drives the Apu one sample at a time through the Chip harness below and compares the eight
 * outputs with values taken from the shared mixer table. The pulse half of that table is indexed
 * directly. The tnd half starts ApuMixer::tndOffset entries in. Frame sequencer timing is measured
 * by counting changes of frameCounterStep between processIndividual calls. Other tests cover how
 * volume maps to output levels, the vrc6Enabled gate, rejected sample rates and what reset clears.
 */
#include "engine/Apu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace
{

// Returns entry n of the pulse part of the mixer table. n is cast without a check, so callers must
// keep it inside the table.
float pulseTable (int n)
{
    return vesk::getMixerTables()[static_cast<std::size_t> (n)];
}

// Returns entry n of the tnd part, which sits tndOffset entries into the same table as the pulse
// entries.
float tndTable (int n)
{
    return vesk::getMixerTables()[static_cast<std::size_t> (vesk::ApuMixer::tndOffset + n)];
}

// Harness that sets the rate before reset, so every test starts from a freshly reset chip at that
// rate. out receives all numOutputs values on each call.
struct Chip
{
    explicit Chip (double sr = 44100.0)
    {
        apu.setSampleRate (sr);
        apu.reset();
    }

    // After this returns, out holds only the values of the last sample processed.
    void run (int samples)
    {
        for (int i = 0; i < samples; ++i)
            apu.processIndividual (out);
    }

    vesk::Apu apu;
    float out[vesk::Apu::numOutputs] = {};
};

TEST (Apu, IdleChipOutputsTheCurvesRestingLevels)
{
    Chip chip;
    chip.run (10);
    // Idle resting levels: outputs 0 and 1 sit at pulse entry 7 and output 2 at tnd entry 21, and
    // output 4 at tnd entry 64. Pulse entries are scaled by 4 and tnd entries by 2. The 0.8 factor
    // is dropped in the test that sets masterVolume to 1.
    const float expected[8] = {0.8f * pulseTable (7) * 4.0f,
                               0.8f * pulseTable (7) * 4.0f,
                               0.8f * tndTable (21) * 2.0f,
                               0.0f,
                               0.8f * tndTable (64) * 2.0f,
                               0.0f,
                               0.0f,
                               0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (chip.out[i], expected[i]) << "output " << i;
    // Checks the table itself: after scaling, the three resting levels come to about 0.303, 0.260
    // and 0.682.
    EXPECT_NEAR (chip.out[0], 0.8f * 0.303f, 1e-3f);
    EXPECT_NEAR (chip.out[2], 0.8f * 0.260f, 1e-3f);
    EXPECT_NEAR (chip.out[4], 0.8f * 0.682f, 1e-3f);
}

// NTSC should give 240 quarter frames a second and PAL 200, with half as many half frames, within
// one count at any of the listed rates.
TEST (Apu, FrameSequencerClockRatesOverTenSeconds)
{
    struct Case
    {
        bool ntsc;
        double sampleRate;
        int quarters;
        int halves;
    };
    for (const auto& c : {Case{true, 44100.0, 2400, 1200}, Case{true, 48000.0, 2400, 1200},
                          Case{false, 48000.0, 2000, 1000}, Case{false, 96000.0, 2000, 1000}})
    {
        Chip chip (c.sampleRate);
        chip.apu.setRegion (c.ntsc);
        int quarters = 0;
        int halves = 0;
        const int samples = static_cast<int> (c.sampleRate * 10.0);
        for (int i = 0; i < samples; ++i)
        {
            const int before = chip.apu.frameCounterStep;
            chip.apu.processIndividual (chip.out);
            // Any step change is one quarter-frame clock. Leaving step 1 or 3 also marks a half
            // frame, so two of every four steps count as halves.
            if (chip.apu.frameCounterStep != before)
            {
                ++quarters;
                halves += (before == 1 || before == 3) ? 1 : 0;
            }
        }
        EXPECT_NEAR (quarters, c.quarters, 1) << c.sampleRate << (c.ntsc ? " NTSC" : " PAL");
        EXPECT_NEAR (halves, c.halves, 1) << c.sampleRate << (c.ntsc ? " NTSC" : " PAL");
    }
}

TEST (Apu, FrameSequencerDrivesTheUnits)
{
    Chip chip;
    chip.apu.pulse1.setEnabled (true);
    chip.apu.pulse1.setFrequency (440.0f);
    // A decaying envelope rather than constant volume, so quarter frames lower decayLevel.
    // Clearing halt lets half frames count the length counter down.
    chip.apu.pulse1.envelope.constantVolume = false;
    chip.apu.pulse1.envelope.volume = 15;
    chip.apu.pulse1.noteOn();
    chip.apu.pulse1.length.halt = false;
    chip.run (44100);
    // One second: 240 quarter frames take the envelope from 15 down by 14 steps (16 clocks per step);
    // 120 half frames empty the 30-count length counter.
    EXPECT_EQ (chip.apu.pulse1.envelope.decayLevel, 1);
    EXPECT_EQ (chip.apu.pulse1.length.counter, 0);
}

TEST (Apu, PalRegionAtFortyEightKilohertz)
{
    vesk::Apu apu;
    apu.setRegion (false); // before any rate: uses the initial 44100 Hz
    // frameStep is the PAL quarter-frame rate of 200 Hz divided by the sample rate, and it is
    // derived again when the rate changes.
    EXPECT_DOUBLE_EQ (apu.frameStep, 200.0 / 44100.0);
    apu.setSampleRate (48000.0);
    EXPECT_DOUBLE_EQ (apu.frameStep, 200.0 / 48000.0);
    // A quarter frame every 240 samples.
    float out[8];
    int ticks = 0;
    int lastTick = -1;
    // 24000 samples is half a second at 48 kHz: 100 quarter frames, each 48000 / 200 = 240 samples
    // apart.
    for (int i = 0; i < 24000; ++i)
    {
        const int before = apu.frameCounterStep;
        apu.processIndividual (out);
        if (apu.frameCounterStep != before)
        {
            if (lastTick >= 0)
            {
                EXPECT_NEAR (i - lastTick, 240, 1) << "tick at sample " << i;
            }
            lastTick = i;
            ++ticks;
        }
    }
    EXPECT_NEAR (ticks, 100, 1);
}

TEST (Apu, HeldPulseAtFullVolumeAlternatesBetweenTheTopAndBottomLevels)
{
    Chip chip;
    chip.apu.pulse1.setEnabled (true);
    chip.apu.pulse1.setFrequency (440.0f);
    chip.apu.pulse1.noteOn();
    // 0.1 s of settling first, so the measured window starts in the middle of a held note.
    chip.run (4410);
    float lo = 10.0f;
    float hi = -10.0f;
    for (int i = 0; i < 4410; ++i)
    {
        chip.apu.processIndividual (chip.out);
        lo = std::min (lo, chip.out[0]);
        hi = std::max (hi, chip.out[0]);
    }
    // At full volume the pulse swings between pulse entry 15 (with gain and master volume) and
    // exactly zero.
    EXPECT_FLOAT_EQ (hi, pulseTable (15) * 4.0f * 0.8f);
    EXPECT_EQ (lo, 0.0f);
}

// Checks that no volume step collapses onto its neighbour: each volume from 1 to 15, at six rates
// up to 384 kHz, must give its own pulse levels and noise peak.
TEST (Apu, EveryVolumeStepIsAudibleAtEverySampleRate)
{
    for (double sr : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    {
        for (int v = 1; v <= 15; ++v)
        {
            Chip chip (sr);
            auto& apu = chip.apu;
            // Master volume 1 removes the 0.8 factor from the expectations. Pulse 2 is read from
            // output 1 and noise from output 3.
            apu.masterVolume = 1.0f;
            apu.pulse2.setEnabled (true);
            apu.pulse2.setFrequency (220.0f);
            apu.pulse2.envelope.volume = static_cast<uint8_t> (v);
            apu.pulse2.noteOn();
            apu.noise.setEnabled (true);
            apu.noise.setPeriodIndex (2, true);
            apu.noise.envelope.volume = static_cast<uint8_t> (v);
            apu.noise.noteOn();
            // 50 ms of settling, then 20 ms in which the extremes are measured.
            chip.run (static_cast<int> (sr * 0.05));
            float pulseHigh = 0.0f;
            float pulseLow = 10.0f;
            float noisePeak = 0.0f;
            for (int i = 0; i < static_cast<int> (sr * 0.02); ++i)
            {
                apu.processIndividual (chip.out);
                pulseHigh = std::max (pulseHigh, chip.out[1]);
                pulseLow = std::min (pulseLow, chip.out[1]);
                noisePeak = std::max (noisePeak, chip.out[3]);
            }
            // A pulse at volume v swings between the levels 7.5 + v / 2 and 7.5 - v / 2, truncated.
            const int high = (15 + v) / 2;
            // Worked case v = 5: high = 20 / 2 = 10 and low = 10 / 2 = 5. The noise peaks at tnd
            // entry 2 * v = 10.
            const int low = (15 - v) / 2;
            EXPECT_FLOAT_EQ (pulseHigh, pulseTable (high) * 4.0f) << sr << " Hz, volume " << v;
            EXPECT_FLOAT_EQ (pulseLow, pulseTable (low) * 4.0f) << sr << " Hz, volume " << v;
            EXPECT_FLOAT_EQ (noisePeak, tndTable (2 * v) * 2.0f) << sr << " Hz, volume " << v;
        }
    }
}

// While vrc6Enabled is false the VRC6 voices neither sound nor advance, even after noteOn.
// Re-enabling resumes from the frozen phase, one phaseIncrement per sample.
TEST (Apu, Vrc6VoicesRenderOnlyWhileEnabledAndFreezeWhenOff)
{
    Chip chip;
    auto& apu = chip.apu;
    apu.vrc6Pulse1.noteOn (440.0f);
    apu.vrc6Saw.noteOn (220.0f);
    chip.run (100);
    EXPECT_EQ (chip.out[5], 0.0f);
    EXPECT_EQ (apu.vrc6Pulse1.phase, 0.0);

    apu.vrc6Enabled = true;
    chip.run (1000);
    EXPECT_NE (chip.out[5], 0.0f);
    const double pulsePhase = apu.vrc6Pulse1.phase;
    const double sawPhase = apu.vrc6Saw.phase;
    const float gate = apu.vrc6Pulse1.gate;

    apu.vrc6Enabled = false;
    chip.run (777);
    EXPECT_EQ (chip.out[5], 0.0f);
    EXPECT_EQ (chip.out[7], 0.0f);
    EXPECT_EQ (apu.vrc6Pulse1.phase, pulsePhase);
    EXPECT_EQ (apu.vrc6Saw.phase, sawPhase);
    EXPECT_EQ (apu.vrc6Pulse1.gate, gate);

    apu.vrc6Enabled = true;
    chip.run (1);
    EXPECT_DOUBLE_EQ (apu.vrc6Pulse1.phase, pulsePhase + apu.vrc6Pulse1.phaseIncrement);
}

// Zero, negative, NaN and infinite rates leave sampleRate, frameStep and every voice's rate at the
// last accepted 48 kHz.
TEST (Apu, UnusableSampleRatesAreIgnoredAndProcessingGoesOn)
{
    for (double bad :
         {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        Chip chip (48000.0);
        auto& apu = chip.apu;
        apu.pulse1.setEnabled (true);
        apu.pulse1.setFrequency (440.0f);
        apu.pulse1.noteOn();
        apu.triangle.setEnabled (true);
        apu.triangle.setFrequency (220.0f);
        apu.triangle.noteOn();
        chip.run (100);

        apu.setSampleRate (bad);
        EXPECT_EQ (apu.sampleRate, 48000.0);
        EXPECT_DOUBLE_EQ (apu.frameStep, 240.0 / 48000.0);
        EXPECT_EQ (apu.pulse1.sampleRate, 48000.0);
        EXPECT_EQ (apu.noise.sampleRate, 48000.0);
        EXPECT_EQ (apu.vrc6Saw.sampleRate, 48000.0);
        chip.run (4800); // must return: no clock loop may run away
        // The pulse gate stays above 0.9, so the note keeps sounding at the kept rate.
        EXPECT_GT (apu.pulse1.gate, 0.9f);
    }
}

TEST (Apu, ResetSilencesTheVoicesAndRestartsTheSequencer)
{
    Chip chip;
    auto& apu = chip.apu;
    apu.pulse1.setEnabled (true);
    apu.pulse1.setFrequency (440.0f);
    apu.pulse1.noteOn();
    apu.vrc6Enabled = true;
    apu.vrc6Saw.noteOn (300.0f);
    chip.run (500);
    apu.reset();
    // reset clears the sequencer accumulator and step, ends notes and disables length counters.
    // Afterwards output 0 returns to its idle resting level and output 7 returns to zero.
    EXPECT_EQ (apu.frameAccumulator, 0.0);
    EXPECT_EQ (apu.frameCounterStep, 0);
    EXPECT_FALSE (apu.pulse1.noteActive);
    EXPECT_FALSE (apu.pulse1.length.enabled);
    EXPECT_FALSE (apu.vrc6Saw.noteActive);
    chip.run (10);
    EXPECT_FLOAT_EQ (chip.out[0], 0.8f * pulseTable (7) * 4.0f);
    EXPECT_EQ (chip.out[7], 0.0f);
}

} // namespace
