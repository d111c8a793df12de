// After the last note the output reaches exact digital silence once the effects' tails have
// died away, and the chain stays clear until the next note.
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

int programNamed (BrennikProcessor& p, const char* name)
{
    for (int i = 0; i < (int)p.presetManager.factoryCount; ++i)
        if (p.presetManager.presets[(size_t)i].name == name)
            return i;
    ADD_FAILURE() << "no preset " << name;
    return 0;
}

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
    // Measured before the effects learnt to fall silent: 1.77 s.
    EXPECT_NEAR (tail.lastSoundAfterRelease, 1.77, 0.02);
}
} // namespace
