// The DC blockers of the Classic output: the same bass at every sample rate, exact silence on an idle chip
// whatever its levels do, and tails that a level change leaves alone.
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int kBlock = 480;

// Renders the given time and returns the left channel.
std::vector<float> renderLeft (ProcessorHarness& h, double seconds, float* peak = nullptr)
{
    std::vector<float> left;
    const int blocks = (int)std::ceil (seconds * h.rate / h.block);
    for (int b = 0; b < blocks; ++b)
    {
        const auto& buffer = h.render();
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        if (peak != nullptr)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                *peak = std::max (*peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
    }
    return left;
}

double rmsDecibels (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double)v * v;
    return 10.0 * std::log10 (sum / (double)x.size());
}

// The level of a held low note (41.2 Hz, through both blockers near their corners) on Init.
double lowNoteLevel (double rate)
{
    ProcessorHarness h (rate, kBlock);
    h->setCurrentProgram (programNamed (*h, "Init"));
    h.noteOn (28, 1, 100);
    renderLeft (h, 0.5);
    return rmsDecibels (renderLeft (h, 1.0));
}

constexpr double kOtherRates[] = {44100.0, 88200.0, 96000.0, 192000.0};
} // namespace

TEST (OutputDcBlockers, LowNoteKeepsItsLevelAtEveryRate)
{
    const double at48 = lowNoteLevel (48000.0);
    for (double rate : kOtherRates)
        EXPECT_NEAR (lowNoteLevel (rate), at48, 0.5) << rate << " Hz against " << at48 << " dB at 48 kHz";
}

// At every rate: an idle chip stays exactly silent while its levels move, and a released note still ends in exact
// zeros, in the same time as at 48 kHz.
TEST (OutputDcBlockers, IdleSilenceAndTailsHoldAtEveryRate)
{
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        ProcessorHarness h (rate, kBlock);
        h->setCurrentProgram (programNamed (*h, "Init"));
        float idlePeak = 0.0f;
        renderLeft (h, 0.1, &idlePeak);
        for (float level : {0.3f, 1.0f, 0.55f})
        {
            for (const char* id : {"masterVolume", "p1Mix", "triMix", "dpcmMix"})
                h.set (id, level);
            renderLeft (h, 0.05, &idlePeak);
        }
        EXPECT_EQ (idlePeak, 0.0f);

        h.noteOn (60, 1, 100);
        float heard = 0.0f;
        renderLeft (h, 0.5, &heard);
        EXPECT_GT (heard, 1.0e-3f);
        h.noteOff (60, 1);
        const auto tail = renderLeft (h, 4.0);
        size_t last = 0;
        for (size_t i = 0; i < tail.size(); ++i)
            if (tail[i] != 0.0f)
                last = i;
        EXPECT_LT ((double)last / rate, 2.5) << "seconds from the release to the last sample that is not zero";
    }
}

// Notes on every voice of the chip, the DPCM voice among them, end; while their tails die away every mix moves.
// The resting voices' new levels never reach the output: it is the same, sample for sample, as without the change.
TEST (OutputDcBlockers, LevelChangesLeaveDyingTailsAsTheyWere)
{
    auto play = [] (ProcessorHarness& h)
    {
        h->setCurrentProgram (programNamed (*h, "Init"));
        h.set ("midiMode", 0.0f); // split: one MIDI channel a voice
        h.set ("vrc6Enabled", 1.0f);
        renderLeft (h, 0.05);
        for (int channel : {1, 2, 3, 4, 5, 6, 7, 10})
            h.noteOn (channel == 4 ? 36 : 60, channel, 110);
        renderLeft (h, 0.4);
        for (int channel : {1, 2, 3, 4, 5, 6, 7, 10})
            h.noteOff (channel == 4 ? 36 : 60, channel);
        renderLeft (h, 0.03); // every gate has closed
    };
    ProcessorHarness changed (48000.0, kBlock), kept (48000.0, kBlock);
    play (changed);
    play (kept);
    ASSERT_NE (Access::apu (*changed).dpcm.outputLevel, 64) << "the DPCM voice rests away from the middle";

    float changedPeak = 0.0f, keptPeak = 0.0f;
    std::vector<float> a, b;
    for (float level : {0.2f, 0.9f, 0.45f})
    {
        for (const char* id : {"p1Mix", "p2Mix", "triMix", "noiseMix", "dpcmMix", "vrc6P1Mix", "vrc6SawMix"})
            changed.set (id, level);
        const auto x = renderLeft (changed, 0.1, &changedPeak);
        const auto y = renderLeft (kept, 0.1, &keptPeak);
        a.insert (a.end(), x.begin(), x.end());
        b.insert (b.end(), y.begin(), y.end());
    }
    ASSERT_GT (keptPeak, 1.0e-4f) << "the tails are still heard";
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, (double)std::abs (a[i] - b[i]));
    EXPECT_EQ (worst, 0.0) << "largest difference from the unchanged tail";
    EXPECT_EQ (changedPeak, keptPeak);
}
