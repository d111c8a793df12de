// After the last note the output reaches exact digital silence once the effects' tails have
// died away, and the chain stays clear until the next note.
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Tail
{
    // Seconds from the release to the last sample that is not exactly zero; -1 when none.
    double lastSoundAfterRelease = -1.0;
    float peakAfterRelease = 0.0f;
};

// Plays one note for half a second, releases it and renders on for the given time.
Tail playAndRelease (ProcessorHarness& h, int note, double seconds)
{
    const int releaseBlock = (int)std::round (0.5 * kRate / kBlock);
    const int blocks = (int)std::ceil (seconds * kRate / kBlock);
    Tail tail;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == 0)
            h.noteOn (note, 1, 100);
        if (b == releaseBlock)
            h.noteOff (note, 1);
        auto& buffer = h.render();
        if (b < releaseBlock)
            continue;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < kBlock; ++i)
            {
                const float v = buffer.getSample (c, i);
                tail.peakAfterRelease = std::max (tail.peakAfterRelease, std::abs (v));
                if (v != 0.0f)
                    tail.lastSoundAfterRelease = (double)((b - releaseBlock) * kBlock + i) / kRate;
            }
    }
    return tail;
}

TEST (TailSilence, EffectTailsEndInExactZeros)
{
    struct Case
    {
        const char* preset;
        int note;
        double seconds;
    };
    // Reverb on a Classic preset, reverb on three voices, and a Modern echo.
    for (const auto& c : {Case{"Noise Snare", 38, 12.0}, Case{"Full Band", 60, 12.0}, Case{"Echo Lead", 60, 16.0}})
    {
        SCOPED_TRACE (c.preset);
        ProcessorHarness h (kRate, kBlock);
        h->setCurrentProgram (programNamed (*h, c.preset));
        const auto tail = playAndRelease (h, c.note, c.seconds);

        EXPECT_GT (tail.peakAfterRelease, 1.0e-3f) << "the tail is heard at first";
        EXPECT_GE (tail.lastSoundAfterRelease, 0.1);
        EXPECT_LT (tail.lastSoundAfterRelease, c.seconds - 3.0) << "the last seconds are exact zeros";
        EXPECT_FALSE (Access::effects (*h).reverb.holdsSignal());
        EXPECT_FALSE (Access::effects (*h).delay.holdsSignal());

        // The next note sounds at once, through the cleared chain.
        h.noteOn (c.note, 1, 100);
        h.render();
        EXPECT_GT (h.render().getMagnitude (0, kBlock), 1.0e-3f);
        EXPECT_FALSE (Access::effects (*h).silent);
    }
}

TEST (TailSilence, InitStillFallsSilentAsBefore)
{
    ProcessorHarness h (kRate, kBlock);
    h->setCurrentProgram (programNamed (*h, "Init"));
    const auto tail = playAndRelease (h, 60, 5.0);
    EXPECT_GT (tail.peakAfterRelease, 1.0e-3f);
    // Measured before the effects learnt to fall silent: 1.77 s; 1.65 s since the master volume scales the
    // output after the DC blockers, which flushes the last 1e-36 of the tail a little sooner.
    EXPECT_NEAR (tail.lastSoundAfterRelease, 1.65, 0.02);
}
} // namespace

namespace
{
// A Modern note through a resonant 20 Hz filter, rendered in blocks of the given size; returns
// the output of both channels interleaved by sample.
std::vector<float> resonantFilterTail (int type, int blockSize, double seconds)
{
    ProcessorHarness h (kRate, blockSize);
    h.set ("engineMode", 1.0f);
    h.set ("modRelease", 0.001f);
    h.set ("fltEnabled", 1.0f);
    h.set ("fltType", (float)type);
    h.set ("fltCutoff", 20.0f);
    h.set ("fltResonance", 5.0f);
    const int noteOnAt = (int)(0.01 * kRate), noteOffAt = (int)(0.5 * kRate);
    const int total = (int)(seconds * kRate);
    std::vector<float> out;
    out.reserve ((size_t)total * 2 + (size_t)blockSize * 2);
    for (int start = 0; start < total; start += blockSize)
    {
        if (noteOnAt >= start && noteOnAt < start + blockSize)
            h.noteOn (36, 1, 127, noteOnAt - start);
        if (noteOffAt >= start && noteOffAt < start + blockSize)
            h.noteOff (36, 1, noteOffAt - start);
        const auto& buffer = h.render();
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                out.push_back (buffer.getSample (c, i));
    }
    return out;
}
} // namespace

// Hosts split blocks at automation points, down to a single sample. However the blocks fall,
// the filter's ringing is heard to its end: in the last 10 ms before the exact zeros it is
// already below -120 dBFS.
TEST (TailSilence, FilterRingingEndsBelowTheFloorAtEveryBlockSize)
{
    constexpr double seconds = 3.0;
    for (const int type : {0, 1, 2})
        for (const int blockSize : {1, 3, 64, 512})
        {
            SCOPED_TRACE (testing::Message() << "type " << type << ", blocks of " << blockSize);
            const auto out = resonantFilterTail (type, blockSize, seconds);
            const int samples = (int)out.size() / 2;
            int zerosFrom = samples;
            while (zerosFrom > 0 && out[2 * (size_t)zerosFrom - 2] == 0.0f && out[2 * (size_t)zerosFrom - 1] == 0.0f)
                --zerosFrom;

            const int releasedAt = (int)(0.5 * kRate);
            float afterRelease = 0.0f;
            for (int n = releasedAt; n < samples; ++n)
                afterRelease = std::max (afterRelease, std::abs (out[2 * (size_t)n]));
            EXPECT_GT (afterRelease, 1.0e-3f) << "the filter rings on after the release";
            EXPECT_GT (zerosFrom, releasedAt + (int)(0.2 * kRate)) << "the ringing is heard";
            EXPECT_LT (zerosFrom, samples - (int)(0.5 * kRate)) << "the tail ends in exact zeros";

            // The loudest sample of the rendered 10 ms before the zeros begin: the level that was cut.
            const int tenMsOfSamples = (int)(0.01 * kRate);
            float levelBeforeTheCut = 0.0f;
            for (int n = std::max (0, zerosFrom - tenMsOfSamples); n < zerosFrom; ++n)
                levelBeforeTheCut =
                    std::max ({levelBeforeTheCut, std::abs (out[2 * (size_t)n]), std::abs (out[2 * (size_t)n + 1])});
            EXPECT_LT (levelBeforeTheCut, 1.0e-6f)
                << "zeros from sample " << zerosFrom << ", " << juce::Decibels::gainToDecibels (levelBeforeTheCut)
                << " dBFS before";
        }
}
