// Values of the sound engine that shape every patch, each pinned by one table: a change to any of
// them changes the sound of saved projects and presets.
#include "engine/Apu.h"
#include "engine/DpcmChannel.h"
#include "engine/ModernVoice.h"
#include "engine/NoiseChannel.h"
#include "engine/Reverb.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// These CPU clock rates are used as sample rates below, so one process call is one CPU cycle.
constexpr double ntscClock = 1789772.5;
constexpr double palClock = 1662607.0;

// Runs until `changes` changes of what `observe` reads, at one output sample per CPU cycle, and
// returns the average number of samples (CPU cycles) between two changes.
template <typename Step, typename Observe> double cyclesPerChange (Step step, Observe observe, int changes)
{
    // The first reading is the baseline, so only changes after it are counted.
    auto last = observe();
    int seen = 0;
    long samples = 0;
    // The ten million sample cap bounds the loop if the watched value stops changing. The result
    // is then 250000 or more, far above any expected period.
    while (seen < changes && samples < 10'000'000)
    {
        step();
        ++samples;
        const auto now = observe();
        if (now != last)
            ++seen;
        last = now;
    }
    return (double)samples / changes;
}

// One expected period for each region and index, shared by the noise table and the DPCM table.
struct RegionCase
{
    bool ntsc;
    int index;
    int cycles; // the published 2A03 period
};
} // namespace

TEST (PinnedEngineValues, Vrc6OutputsAreScaledByTheirFactorsMixAndMasterVolume)
{
    struct Case
    {
        float masterVolume, mix;
    };
    // Each case gives all three VRC6 voices the same mix, so their expected values differ only by
    // each voice's own factor.
    for (const auto& c : {Case{0.8f, 1.0f}, Case{0.5f, 0.3f}, Case{1.0f, 0.7f}})
    {
        SCOPED_TRACE (testing::Message() << "master " << c.masterVolume << " mix " << c.mix);
        vesk::Apu apu;
        apu.setSampleRate (48000.0);
        apu.reset();
        apu.vrc6Enabled = true;
        apu.masterVolume = c.masterVolume;
        apu.vrc6Pulse1Mix = apu.vrc6Pulse2Mix = apu.vrc6SawMix = c.mix;
        apu.vrc6Pulse1.noteOn (440.0f);
        apu.vrc6Pulse2.noteOn (330.0f);
        apu.vrc6Saw.noteOn (220.0f);

        bool heard = false;
        for (int n = 0; n < 2000; ++n)
        {
            // Copies of the three voices are stepped alongside the engine's own, so each expected
            // value comes from the same state the engine renders for this sample.
            auto p1 = apu.vrc6Pulse1;
            auto p2 = apu.vrc6Pulse2;
            auto saw = apu.vrc6Saw;
            // Pulses are pinned at factor 0.2 and the saw at 0.22. For example, master 0.5 and mix
            // 0.3 give sample × 0.3 × 0.2 × 0.5. The comparison is exact, so the engine's product
            // must round the same way as this one.
            const float expected[3] = {p1.process() * c.mix * 0.2f * c.masterVolume,
                                       p2.process() * c.mix * 0.2f * c.masterVolume,
                                       saw.process() * c.mix * 0.22f * c.masterVolume};
            float out[vesk::Apu::numOutputs];
            apu.processIndividual (out);
            for (int v = 0; v < 3; ++v)
            {
                // Slots 5 to 7 of the individual outputs are checked against pulse one, pulse two
                // and the saw, in that order.
                ASSERT_EQ (out[5 + v], expected[v]) << "voice " << v << " sample " << n;
                heard = heard || expected[v] != 0.0f;
            }
        }
        // Keeps the test from passing on silence: at least one expected sample must be nonzero.
        EXPECT_TRUE (heard);
    }
}

TEST (PinnedEngineValues, FmDepthIsHalfTheAmountTimesOscillatorA)
{
    for (const float amount : {0.25f, 0.6f, 1.0f})
    {
        SCOPED_TRACE (amount);
        vesk::ModernVoice voice;
        voice.setSampleRate (48000.0);
        voice.setOscBEnabled (true);
        voice.crossMode = 3;
        voice.crossAmount = amount;
        voice.noteOn (57, 1.0f, 220.0f);
        float largest = 0.0f;
        for (int n = 0; n < 500; ++n)
        {
            // Copying oscillator A before the voice runs gives the sample the voice itself will
            // draw from it at this step.
            auto a = voice.oscA[0];
            const float expected = amount * a.process() * 0.5f;
            voice.process();
            // The voice renders its oscillators in vector lanes, which may round the last bit
            // differently from the scalar oscillator copied here.
            ASSERT_NEAR (voice.oscB[0].phaseOffset, expected, 1e-6f) << "sample " << n;
            largest = std::max (largest, std::abs (expected));
        }
        // Oscillator A must swing far enough that near-zero values can't satisfy the check. For
        // amount 0.6, some expected offset must exceed 0.06.
        EXPECT_GT (largest, 0.1f * amount);
    }
}

TEST (PinnedEngineValues, NoisePeriodsInCpuCycles)
{
    const RegionCase cases[] = {
        {true, 0, 4},  {true, 1, 8},   {true, 4, 64},  {true, 8, 202},  {true, 14, 2034},  {true, 15, 4068},
        {false, 0, 4}, {false, 2, 14}, {false, 5, 88}, {false, 8, 188}, {false, 14, 1890}, {false, 15, 3778},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.ntsc ? "NTSC" : "PAL") << " index " << c.index);
        vesk::NoiseChannel noise;
        // Running at the CPU clock makes each process call one CPU cycle.
        noise.setSampleRate (c.ntsc ? ntscClock : palClock);
        noise.setEnabled (true);
        noise.setPeriodIndex (c.index, c.ntsc);
        noise.noteOn();
        // Halting the length counter keeps the note alive for all 40 changes. At index 15 that
        // takes about 163000 cycles.
        noise.length.halt = true;
        // The register changes at every clock, so the spacing of its changes is the period.
        const double period = cyclesPerChange ([&] { noise.process(); }, [&] { return noise.shiftRegister; }, 40);
        // A tolerance of 0.05 averaged over 40 changes allows a total slip of at most two cycles.
        EXPECT_NEAR (period, c.cycles, 0.05);
    }
}

TEST (PinnedEngineValues, DpcmRatesInCpuCyclesPerBit)
{
    const RegionCase cases[] = {
        {true, 0, 428},  {true, 1, 380},  {true, 7, 214},  {true, 12, 106}, {true, 14, 72},  {true, 15, 54},
        {false, 0, 398}, {false, 3, 298}, {false, 9, 148}, {false, 13, 78}, {false, 15, 50},
    };
    // Alternating bits: the level moves at every bit.
    const std::vector<uint8_t> sample (64, 0x55);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.ntsc ? "NTSC" : "PAL") << " index " << c.index);
        vesk::DpcmChannel dpcm;
        dpcm.setSampleRate (c.ntsc ? ntscClock : palClock);
        dpcm.setRateIndex (c.index, c.ntsc);
        dpcm.loadSample (sample);
        // Looping keeps the channel reading bits. The 64 bytes hold 512 bits, more than the 40
        // changes measured need.
        dpcm.loop = true;
        dpcm.setEnabled (true);
        dpcm.noteOn();
        // With the alternating pattern, outputLevel moves at every bit, so the spacing of its
        // changes is the rate.
        const double period = cyclesPerChange ([&] { dpcm.process(); }, [&] { return dpcm.outputLevel; }, 40);
        EXPECT_NEAR (period, c.cycles, 0.05);
    }
}

TEST (PinnedEngineValues, ReverbPassesDampingAndWidthThrough)
{
    struct Case
    {
        float damping, width;
    };
    for (const auto& c : {Case{0.0f, 1.0f}, Case{1.0f, 0.0f}, Case{0.5f, 0.8f}, Case{0.2f, 0.35f}})
    {
        SCOPED_TRACE (testing::Message() << "damping " << c.damping << " width " << c.width);
        vesk::Reverb reverb;
        // The block size of 512 matches the buffers processed below.
        reverb.prepare (48000.0, 512);
        reverb.enabled = true;
        reverb.size = 0.7f;
        reverb.mix = 0.6f;
        reverb.damping = c.damping;
        reverb.width = c.width;

        // The framework reverb, set to the same room size, wet 0.6, dry 1 − 0.6 = 0.4 and no
        // freeze, is the reference that the engine's reverb must match sample for sample.
        juce::Reverb reference;
        reference.setSampleRate (48000.0);
        juce::Reverb::Parameters parameters;
        parameters.roomSize = 0.7f;
        parameters.damping = c.damping;
        parameters.wetLevel = 0.6f;
        parameters.dryLevel = 0.4f;
        parameters.width = c.width;
        parameters.freezeMode = 0.0f;
        reference.setParameters (parameters);

        juce::AudioBuffer<float> ours (2, 512), theirs (2, 512);
        for (int block = 0; block < 8; ++block)
        {
            ours.clear();
            // Only the first block carries input: a click on the left at sample 0 and a negative
            // half-size click on the right at sample 7. The seven silent blocks after it compare
            // the tail.
            if (block == 0)
            {
                ours.setSample (0, 0, 1.0f);
                ours.setSample (1, 7, -0.5f);
            }
            // The copy is made before either side processes, so both get the same input.
            theirs.makeCopyOf (ours);
            reverb.process (ours);
            reference.processStereo (theirs.getWritePointer (0), theirs.getWritePointer (1), 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 512; ++n)
                    ASSERT_EQ (ours.getSample (ch, n), theirs.getSample (ch, n)) << "block " << block;
        }
    }
}

TEST (PinnedEngineValues, HalfFramesComeOnTheSecondAndFourthQuarterFrames)
{
    // At 44.1 kHz in NTSC a quarter frame falls every 183.75 samples (on samples 184, 368, 552, 735, 919,
    // 1103); the half frames come with the second, fourth and sixth. Exact boundaries are left out.
    struct Case
    {
        int samples, halfFrames;
    };
    for (const auto& c : {Case{183, 0}, Case{184, 0}, Case{367, 0}, Case{368, 1}, Case{551, 1}, Case{552, 1},
                          Case{734, 1}, Case{736, 2}, Case{1102, 2}, Case{1103, 3}})
    {
        SCOPED_TRACE (c.samples);
        // A fresh engine for each case makes every count start from the same frame position.
        vesk::Apu apu;
        apu.setSampleRate (44100.0);
        apu.reset();
        apu.noise.setEnabled (true);
        apu.noise.noteOn();
        // Half frames lower the length counter only while halt is off.
        apu.noise.length.halt = false;
        // noteOn loads the counter, so its drop after c.samples samples equals the number of half
        // frames.
        const int loaded = apu.noise.length.counter;
        float out[vesk::Apu::numOutputs];
        for (int n = 0; n < c.samples; ++n)
            apu.processIndividual (out);
        EXPECT_EQ (loaded - apu.noise.length.counter, c.halfFrames);
    }
}
