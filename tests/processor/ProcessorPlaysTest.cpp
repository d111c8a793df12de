/*
 * Plays notes through the whole processor and measures its output. It checks pitch by zero
 * crossings, silence after release, a 513-sample fade-in across block boundaries, the pan law with
 * stereo and mono output, timing to the sample, and the per-channel activity flags. Most tests
 * solo pulse 1 so that one channel's tone is measured alone.
 */
#include <gtest/gtest.h>

#include "processor/ProcessorHarness.h"

namespace
{
// Pulse 1 alone, centred, so the left output carries just its tone.
void soloPulse1 (ProcessorHarness& h)
{
    // The other pulse, the triangle and the noise are switched off; the DPCM channel is left as it
    // is.
    h.set ("p2Enabled", 0.0f);
    h.set ("triEnabled", 0.0f);
    h.set ("noiseEnabled", 0.0f);
}
} // namespace

TEST (ProcessorPlays, ClassicNoteSoundsAtItsPitchAndStopsAfterNoteOff)
{
    ProcessorHarness h;
    soloPulse1 (h);
    h.set ("p1Duty", 2.0f); // 50 %: one rising crossing per period
    h.noteOn (69);
    const auto held = h.renderSeconds (0.5);

    // The first 4800 samples (0.1 s at 48 kHz) are skipped, so the fade-in and attack are left out
    // of the measurement.
    EXPECT_GT (peakOf (held, 4800), 0.1f);
    const double f = frequencyByZeroCrossings (held, h.rate, 4800);
    // MIDI note 69 is A4, 440 Hz, and must measure within 5 cents of it.
    EXPECT_NEAR (centsBetween (f, 440.0), 0.0, 5.0) << f;

    h.noteOff (69);
    const auto released = h.renderSeconds (0.3);
    EXPECT_LT (peakOf (released, 4800), 1.0e-3f);
}

TEST (ProcessorPlays, ModernNoteSoundsOnBothChannelsAndStopsWithinItsRelease)
{
    ProcessorHarness h;
    h.set ("engineMode", 1.0f);
    // A block runs in the new mode before the note is queued, so the note meets the engine already
    // switched.
    h.render();
    h.noteOn (57);
    const auto left = h.renderSeconds (0.3, 0);
    EXPECT_GT (peakOf (left, 4800), 0.05f);
    EXPECT_GT (std::abs (h.buffer.getSample (1, 100)), 0.0f) << "the effects chain copies the mono engine";
    // Note 57 is A3, 220 Hz, checked with a looser 10-cent bound.
    EXPECT_NEAR (centsBetween (frequencyByZeroCrossings (left, h.rate, 4800), 220.0), 0.0, 10.0);
    // In modern mode none of the eight classic activity flags is set.
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_FALSE (h->channelActive[(size_t)ch].load());

    h.noteOff (57);
    const auto released = h.renderSeconds (1.0);
    // Skipping 38400 samples (0.8 s) leaves the last 0.2 s of the release, which must be below
    // 1e-4.
    EXPECT_LT (peakOf (released, 38400), 1.0e-4f);
}

TEST (ProcessorPlays, FadeInSilencesTheFirst513SamplesAcrossBlocks)
{
    // 100-sample blocks make the 513-sample fade-in run through five whole blocks and 13 samples
    // of the sixth.
    ProcessorHarness h (48000.0, 100);
    soloPulse1 (h);
    // Panned hard left, so channel 0 carries the whole pulse.
    h.set ("p1Pan", -1.0f);
    h.noteOn (60);
    const auto out = h.renderSeconds (0.05);
    EXPECT_EQ (peakOf (out, 0, 513), 0.0f);
    EXPECT_GT (peakOf (out, 513, 1024), 0.0f);
    // The counter reaching 0 shows the fade-in was used up across blocks and not restarted in each
    // one.
    EXPECT_EQ (Access::fadeInRemaining (*h), 0);
}

TEST (ProcessorPlays, PanLawAndMonoOutput)
{
    struct Case
    {
        float pan;
        int outputs;
        bool leftSilent, rightSilent;
    };
    // The cases are hard left, hard right, hard right into a single output whose one channel stays
    // silent, and centre with sound on both sides.
    for (const auto& c : {Case{-1.0f, 2, false, true}, Case{1.0f, 2, true, false}, Case{1.0f, 1, true, true},
                          Case{0.0f, 2, false, false}})
    {
        ProcessorHarness h (48000.0, 512, c.outputs);
        soloPulse1 (h);
        h.set ("p1Pan", c.pan);
        h.noteOn (60);
        h.renderSeconds (0.3); // the idle channels' offsets decay in their DC blockers
        const auto left = h.renderSeconds (0.1, 0);
        EXPECT_EQ (peakOf (left) < 1.0e-3f, c.leftSilent) << c.pan << " " << c.outputs;
        if (c.outputs > 1)
        {
            const auto right = h.renderSeconds (0.1, 1);
            EXPECT_EQ (peakOf (right) < 1.0e-3f, c.rightSilent) << c.pan;
        }
    }
}

TEST (ProcessorPlays, EventTakesEffectAtItsOwnSample)
{
    ProcessorHarness h (48000.0, 512);
    soloPulse1 (h);
    h.renderSeconds (0.5); // past the fade-in and the idle channels' DC decay
    // The note-on lands at sample 300 of the block, so the samples before and after it are
    // compared.
    h.noteOn (60, 1, 127, 300);
    auto& buf = h.render();
    float before = 0.0f, after = 0.0f;
    for (int n = 0; n < 300; ++n)
        before = std::max (before, std::abs (buf.getSample (0, n)));
    for (int n = 300; n < 512; ++n)
        after = std::max (after, std::abs (buf.getSample (0, n)));
    EXPECT_LT (before, 1.0e-4f);
    EXPECT_GT (after, 0.01f);
}

TEST (ProcessorPlays, ChannelActivityFollowsClassicSlots)
{
    ProcessorHarness h;
    h.noteOn (60);
    h.render();
    // A classic note on MIDI channel 1 lights slot 0, and the next block after its note-off clears
    // it.
    EXPECT_TRUE (h->channelActive[0].load());
    h.noteOff (60);
    h.render();
    EXPECT_FALSE (h->channelActive[0].load());
}
