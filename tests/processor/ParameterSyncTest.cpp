/*
 * Drives BrennikProcessor through ProcessorHarness and checks that parameter values, host tempo,
 * region, engine mode and sample rate reach the processor's inner engines, read back through
 * Access. Each test sets parameters by id and then renders, and values are checked only after a
 * render, when the processor has taken them over. A FixedTempoPlayHead supplies the host tempo; it
 * is attached with setPlayHead and detached again before the local play head goes out of scope.
 */
#include <gtest/gtest.h>

#include "processor/ProcessorHarness.h"

TEST (ParameterSync, DivisionTable)
{
    // Indices 0 to 5 halve from four beats down to 0.125 beats; 6 to 8 are triplets at two thirds
    // of the straight value, so index 7 is 1/3 beat, two thirds of the half beat at index 3.
    const double expected[] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0};
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ (BrennikProcessor::divisionToBeats (i), expected[i]) << i;
    // Indices outside 0 to 8 fall back to one beat.
    EXPECT_EQ (BrennikProcessor::divisionToBeats (9), 1.0);
    EXPECT_EQ (BrennikProcessor::divisionToBeats (-1), 1.0);
}

TEST (ParameterSync, HostTempoIsClampedAndDrivesSyncedClocks)
{
    struct Case
    {
        double hostBpm;
        float bpm;
    };
    // Host tempos below 20 or above 999 BPM are clamped to those bounds, while 90 passes through
    // unchanged.
    for (const auto& c : {Case{10.0, 20.0f}, Case{1200.0, 999.0f}, Case{90.0, 90.0f}})
    {
        ProcessorHarness h;
        FixedTempoPlayHead head (c.hostBpm);
        h->setPlayHead (&head);
        h.render();
        EXPECT_EQ (Access::bpm (*h), c.bpm);
        h->setPlayHead (nullptr);
    }

    ProcessorHarness h;
    FixedTempoPlayHead head (90.0);
    h->setPlayHead (&head);
    // At 90 BPM there are 1.5 beats per second, so index 7 (1/3 beat) gives 1.5 / (1/3) = 4.5 per
    // second and index 4 (0.25 beat) gives 1.5 / 0.25 = 6.
    h.set ("arpSyncEnabled", 1.0f);
    h.set ("arpSyncDiv", 7.0f); // 1/8T
    h.set ("seqSyncEnabled", 1.0f);
    h.set ("seqSyncDiv", 4.0f); // 1/16
    h.render();
    EXPECT_FLOAT_EQ (Access::arpeggiator (*h).rate, 4.5f);
    EXPECT_FLOAT_EQ (Access::seqPlayback (*h)[3].rate, 6.0f);

    // Without a play head the last tempo stays.
    h->setPlayHead (nullptr);
    h.render();
    EXPECT_EQ (Access::bpm (*h), 90.0f);
}

TEST (ParameterSync, SyncedDelayTimeIsHalvedIntoRangeAndFollowsTempoChanges)
{
    struct Case
    {
        double bpm;
        int division;
        float ms;
    };
    ProcessorHarness h;
    h.set ("dlSyncEnabled", 1.0f);
    // Delay time is 60000 / bpm ms per beat times the division's beats: 120 BPM at one beat gives
    // 500 ms and 100 BPM at half a beat gives 300 ms. At 30 BPM, four beats are 8000 ms, halved
    // twice to 2000 ms. At 999 BPM, 0.125 beat is about 7.5 ms, and the test expects 10 ms. One
    // harness serves every case, so each case also checks that tempo and division changes are
    // followed.
    for (const auto& c :
         {Case{30.0, 0, 2000.0f}, Case{999.0, 5, 10.0f}, Case{120.0, 2, 500.0f}, Case{100.0, 3, 300.0f}})
    {
        FixedTempoPlayHead head (c.bpm);
        h->setPlayHead (&head);
        h.set ("dlSyncDiv", (float)c.division);
        h.render();
        EXPECT_NEAR (Access::effects (*h).delay.timeMs, c.ms, 0.01f) << c.bpm << " " << c.division;
        h->setPlayHead (nullptr);
    }
}

TEST (ParameterSync, RegionChangeReappliesNoisePeriodAndDpcmRate)
{
    ProcessorHarness h;
    // A non-default noise period is set first so the region switch has a period to reapply, and
    // the region 0 phase increments are recorded for comparison.
    h.set ("noisePeriod", 5.0f);
    h.render();
    auto& apu = Access::apu (*h);
    const double ntscNoise = apu.noise.phaseIncrement;
    const double ntscDpcm = apu.dpcm.phaseIncrement;

    // Region 1 must recompute both increments and clear the ntsc flag in the classic voices and
    // the APU alike.
    h.set ("region", 1.0f);
    h.render();
    EXPECT_NE (apu.noise.phaseIncrement, ntscNoise);
    EXPECT_NE (apu.dpcm.phaseIncrement, ntscDpcm);
    EXPECT_FALSE (Access::classicVoices (*h).ntsc);
    EXPECT_FALSE (apu.ntsc);
}

TEST (ParameterSync, Vrc6VoiceSettingsWaitWhileVrc6IsOff)
{
    ProcessorHarness h;
    // While VRC6 is off the new pulse volume is held back: the APU keeps 15 and voice slot 5 stays
    // disabled until enabling VRC6 applies the pending 3.
    h.set ("vrc6Enabled", 0.0f);
    h.set ("vrc6P1Volume", 3.0f);
    h.render();
    auto& apu = Access::apu (*h);
    EXPECT_EQ (apu.vrc6Pulse1.volume, 15);
    EXPECT_FALSE (Access::classicVoices (*h).slotEnabled[5]);

    h.set ("vrc6Enabled", 1.0f);
    h.render();
    EXPECT_EQ (apu.vrc6Pulse1.volume, 3);
    EXPECT_TRUE (apu.vrc6Enabled);
    EXPECT_TRUE (Access::classicVoices (*h).slotEnabled[5]);
}

TEST (ParameterSync, EachEngineSwitchSilencesResetsAndRestartsTheFade)
{
    ProcessorHarness h;
    // A tenth of a second of a held note runs the initial fade-in out to zero, so a later nonzero
    // count can only come from the switch.
    h.noteOn (60);
    h.renderSeconds (0.1);
    ASSERT_EQ (Access::fadeInRemaining (*h), 0);

    // Switching to mode 1 frees classic slot 0 (note -1) and restarts the fade at fadeInLength, of
    // which the rendered block has already used h.block samples; switching back restarts it the
    // same way.
    h.set ("engineMode", 1.0f);
    h.render();
    EXPECT_TRUE (Access::wasModern (*h));
    EXPECT_EQ (Access::classicVoices (*h).slotNote[0], -1);
    EXPECT_EQ (Access::fadeInRemaining (*h), BrennikProcessor::fadeInLength - h.block);

    h.set ("engineMode", 0.0f);
    h.render();
    EXPECT_FALSE (Access::wasModern (*h));
    EXPECT_EQ (Access::fadeInRemaining (*h), BrennikProcessor::fadeInLength - h.block);
}

TEST (ParameterSync, ModernSettingsReachTheEngine)
{
    ProcessorHarness h;
    h.set ("engineMode", 1.0f);
    h.set ("modVoices", 5.0f);
    h.set ("modUnison", 3.0f);
    h.set ("modWaveform", 4.0f);
    h.set ("modVolume", 0.5f);
    h.render();
    auto& e = Access::modernEngine (*h);
    EXPECT_EQ (e.maxVoices, 5);
    EXPECT_EQ (e.unisonCount, 3);
    EXPECT_EQ ((int)e.waveformA, 4);
    EXPECT_FLOAT_EQ (e.masterVolume, 0.5f);
}

TEST (ParameterSync, ArpSettingsAreClamped)
{
    ProcessorHarness h;
    h.set ("arpGate", 0.1f);
    h.set ("arpOctaves", 4.0f);
    h.set ("arpRate", 12.0f);
    h.render();
    auto& arp = Access::arpeggiator (*h);
    EXPECT_FLOAT_EQ (arp.gate, 0.1f);
    EXPECT_EQ (arp.octaves, 4);
    EXPECT_FLOAT_EQ (arp.rate, 12.0f);
}

TEST (ParameterSync, TuningSystemRebuildsTheTableAndReturnsToEqual)
{
    ProcessorHarness h;
    h.render();
    // The equal-tempered table is captured after a first render so the switch back can be compared
    // element by element.
    const auto equal = Access::noteFrequencies (*h);
    // System 1 moves note 69 to about 436.04 Hz but leaves note 60 at its equal-tempered 261.63
    // Hz, so the rebuilt table is anchored on that C.
    h.set ("tuningSystem", 1.0f);
    h.render();
    EXPECT_NEAR (Access::noteFrequencies (*h)[69], 436.0426f, 0.01f);
    EXPECT_FLOAT_EQ (Access::noteFrequencies (*h)[60], 261.62555f);
    h.set ("tuningSystem", 0.0f);
    h.render();
    EXPECT_EQ (Access::noteFrequencies (*h), equal);
}

TEST (ParameterSync, LfoRunsOnlyWhileEnabledAndModWheelVibratoRunsWithoutIt)
{
    ProcessorHarness h;
    h.render();
    EXPECT_EQ (Access::lfo (*h).phase, 0.0);
    // CC 1 at full value drives the mod-wheel vibrato phase even with the LFO disabled, while the
    // LFO phase itself stays at zero.
    h.controller (1, 127);
    h.render();
    h.render(); // the wheel is taken over at the start of a block
    EXPECT_GT (Access::lfo (*h).modWheelPhase, 0.0);
    EXPECT_EQ (Access::lfo (*h).phase, 0.0);

    h.set ("lfoEnabled", 1.0f);
    h.set ("lfoRate", 5.0f);
    h.render();
    // Phase counts cycles, so one block at 5 Hz adds 5 · block / rate.
    EXPECT_NEAR (Access::lfo (*h).phase, 5.0 * h.block / h.rate, 1.0e-9);
}

TEST (ParameterSync, ZeroSampleRateKeepsLastRateButStillResetsTheBlockState)
{
    ProcessorHarness h;
    h.set ("lfoEnabled", 1.0f);
    h.render();
    const double increment = Access::lfo (*h).phaseIncrement;
    // Zero, negative, NaN and infinite rates are each ignored for the rates: the LFO increment and
    // the LFO, sequencer and APU sample rates stay at 48000. The fade-in still restarts at full
    // length and the scope write index still returns to zero.
    for (double bad :
         {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        h->prepareToPlay (bad, 512);
        EXPECT_EQ (Access::lfo (*h).phaseIncrement, increment) << bad;
        EXPECT_EQ (Access::lfo (*h).sampleRate, 48000.0) << bad;
        EXPECT_EQ (Access::seqPlayback (*h)[0].sampleRate, 48000.0);
        EXPECT_EQ (Access::apu (*h).sampleRate, 48000.0);
        EXPECT_EQ (Access::fadeInRemaining (*h), BrennikProcessor::fadeInLength);
        EXPECT_EQ (h->scopeBuffer.writeIndex.load(), 0);

        // Playing a note after each bad prepare shows that the processor still renders finite,
        // audible output at the kept rate.
        h.noteOn (69);
        const auto out = h.renderSeconds (0.2);
        for (float s : out)
            ASSERT_TRUE (std::isfinite (s));
        EXPECT_GT (peakOf (out, 2048), 0.05f);
        h.noteOff (69);
    }
}
