#pragma once

#include "ToneMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// What a note, the sustain pedal, a mapped controller and the host tempo do, played through a
// built deliverable. A player (one per format) is made by `make()` as a std::unique_ptr and offers:
// ready(), error, set (id, plain value), get (id) -> plain value, noteOn (key), noteOff (key),
// controller (number, value), render (seconds) -> left channel with lastRight, tempo,
// idle(), one pass of the host's main loop, reactivate(), the host's deactivate and activate, and
// hostReset(), the format's own reset. Events go with the next rendered block.
namespace scenarios
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

// Pulse 1 alone at 50 % duty, so one rising zero crossing per period.
template <typename Player> void soloPulse (Player& p)
{
    p.set ("p2Enabled", 0.0f);
    p.set ("triEnabled", 0.0f);
    p.set ("noiseEnabled", 0.0f);
    p.set ("p1Duty", 2.0f);
}

template <typename Make> void noteSoundsAtPitchAndDecaysAfterNoteOff (Make make)
{
    struct Case
    {
        bool modern;
        int note;
        double hz, toleranceCents, releaseSeconds;
    };
    for (const auto& c : {Case{false, 69, 440.0, 5.0, 0.3}, Case{true, 57, 220.0, 10.0, 1.0}})
    {
        SCOPED_TRACE (c.modern ? "Modern" : "Classic");
        auto p = make();
        ASSERT_TRUE (p->ready()) << p->error;
        if (c.modern)
            p->set ("engineMode", 1.0f);
        else
            soloPulse (*p);
        p->render (0.1);
        p->noteOn (c.note);
        const auto held = p->render (0.5);
        EXPECT_GT (tone::peakOf (held, 4800), 0.05f);
        EXPECT_GT (tone::peakOf (p->lastRight, 4800), 0.05f);
        EXPECT_NEAR (tone::centsBetween (tone::frequencyByZeroCrossings (held, rate, 4800), c.hz), 0.0,
                     c.toleranceCents);

        p->noteOff (c.note);
        const auto released = p->render (c.releaseSeconds);
        EXPECT_LT (tone::peakOf (released, released.size() - 4800), 1.0e-3f);
    }
}

template <typename Make> void sustainPedalHoldsTheNote (Make make)
{
    auto p = make();
    ASSERT_TRUE (p->ready()) << p->error;
    soloPulse (*p);
    p->render (0.1);
    p->controller (64, 127);
    p->noteOn (60);
    p->render (0.1);
    p->noteOff (60);
    const auto sustained = p->render (0.4);
    EXPECT_GT (tone::peakOf (sustained, 9600), 0.1f) << "the note keeps sounding after its note-off";

    p->controller (64, 0);
    const auto released = p->render (0.3);
    EXPECT_LT (tone::peakOf (released, 4800), 1.0e-3f);
}

template <typename Make> void userControllerMappingChangesItsTarget (Make make)
{
    auto p = make();
    ASSERT_TRUE (p->ready()) << p->error;
    p->set ("userCC1Num", 20.0f);
    p->set ("userCC1Target", 1.0f); // masterVolume
    p->render (0.05);
    for (const int value : {0, 127})
    {
        p->controller (20, value);
        p->render (0.05);
        p->idle();
        EXPECT_NEAR (p->get ("masterVolume"), value / 127.0, 1.0e-6);
    }
}

// The first echo of a short note comes one synced delay time after the note.
template <typename Make> void hostTempoChangeMovesTheSyncedDelay (Make make)
{
    auto p = make();
    ASSERT_TRUE (p->ready()) << p->error;
    soloPulse (*p);
    p->set ("dlEnabled", 1.0f);
    p->set ("dlSyncEnabled", 1.0f);
    p->set ("dlSyncDiv", 2.0f); // 1/4
    p->set ("dlFeedback", 0.0f);
    p->set ("dlMix", 1.0f);

    for (const double bpm : {120.0, 75.0})
    {
        p->tempo = bpm;
        p->render (2.5); // any echo of the previous round dies away
        p->noteOn (72);
        auto out = p->render (0.02);
        p->noteOff (72);
        const auto rest = p->render (1.2);
        out.insert (out.end(), rest.begin(), rest.end());

        size_t echo = 0;
        for (size_t i = (size_t)(0.2 * rate); i < out.size() && echo == 0; ++i)
            if (std::abs (out[i]) > 0.02f)
                echo = i;
        EXPECT_NEAR (echo * 1000.0 / rate, 60000.0 / bpm, 15.0) << bpm << " bpm";
    }
}

inline float stereoPeak (const std::vector<float>& left, const std::vector<float>& right)
{
    return std::max (tone::peakOf (left), tone::peakOf (right));
}

// A new instance makes no sound of its own, neither at first nor after the host restarts it; a
// note then sounds.
template <typename Make> void silentUntilTheFirstNote (Make make)
{
    constexpr float silence = 1.0e-5f; // -100 dBFS
    auto p = make();
    ASSERT_TRUE (p->ready()) << p->error;
    auto fresh = p->render (0.6);
    EXPECT_LT (stereoPeak (fresh, p->lastRight), silence) << "first activation";

    p->reactivate();
    auto again = p->render (0.6);
    EXPECT_LT (stereoPeak (again, p->lastRight), silence) << "after deactivate and activate";

    p->noteOn (60);
    auto note = p->render (0.3);
    EXPECT_GT (stereoPeak (note, p->lastRight), 0.05f);
}

// The host's reset stops a held note and clears the delay and reverb tails from the next block on.
template <typename Make> void hostResetSilences (Make make)
{
    auto p = make();
    ASSERT_TRUE (p->ready()) << p->error;
    soloPulse (*p);
    p->set ("dlEnabled", 1.0f);
    p->set ("dlFeedback", 0.8f);
    p->set ("dlMix", 0.5f);
    p->set ("rvEnabled", 1.0f);
    p->set ("rvMix", 0.5f);
    p->render (0.05);
    p->noteOn (60);
    auto held = p->render (0.4);
    ASSERT_GT (stereoPeak (held, p->lastRight), 0.05f);

    p->hostReset();
    auto after = p->render (0.5);
    EXPECT_LT (stereoPeak (after, p->lastRight), 1.0e-5f);
}

// A host takes the plug-in out of its signal path (pause) while a note sounds and puts it back (resume).
// The note ends in the pause, by its note-off or by the sustain pedal let go: the host delivers that
// to the paused plug-in when eventsArrive, and loses it otherwise. Nothing may sound from 300 ms after
// the resume on, nor click as it comes, and a pedal let go in the pause holds no later note. The
// output is exactly silent while paused. make (blockSize) gives a player that renders in such blocks.
template <typename Make, typename Pause, typename Resume>
void noteEndedInAPauseStaysEnded (Make make, Pause pause, Resume resume, bool eventsArrive)
{
    for (const bool modern : {false, true})
        for (const bool pedal : {false, true})
            for (const int block : {512, 64, 1})
            {
                SCOPED_TRACE (std::string (modern ? "Modern" : "Classic") + (pedal ? ", pedal let go" : ", note-off") +
                              ", " + std::to_string (block) + "-sample blocks");
                auto p = make (block);
                ASSERT_TRUE (p->ready()) << p->error;
                auto peakBetween = [&p] (const std::vector<float>& left, double from, double to = 100.0)
                {
                    const auto a = (size_t)(from * rate), b = (size_t)(to * rate);
                    return std::max (tone::peakOf (left, a, b), tone::peakOf (p->lastRight, a, b));
                };
                if (modern)
                    p->set ("engineMode", 1.0f);
                p->render (0.05);
                if (pedal)
                    p->controller (64, 127);
                p->noteOn (60);
                ASSERT_GT (peakBetween (p->render (0.3), 0.0), 0.05f);
                if (pedal)
                {
                    p->noteOff (60);
                    ASSERT_GT (peakBetween (p->render (0.1), 0.0), 0.05f) << "the pedal holds the note";
                }

                pause (*p);
                if (eventsArrive)
                {
                    EXPECT_EQ (peakBetween (p->render (0.1), 0.0), 0.0f) << "as the pause begins";
                    if (pedal)
                        p->controller (64, 0);
                    else
                        p->noteOff (60);
                    EXPECT_EQ (peakBetween (p->render (0.1), 0.0), 0.0f) << "as the note ends in the pause";
                }
                resume (*p);
                const auto after = p->render (0.6);
                EXPECT_LT (peakBetween (after, 0.0, 0.3), 1.0e-5f) << "as the pause ends";
                EXPECT_LT (peakBetween (after, 0.3), 1.0e-5f) << "300 ms after the pause";

                if (pedal)
                {
                    p->noteOn (64);
                    p->render (0.2);
                    p->noteOff (64);
                    const auto released = p->render (1.0);
                    EXPECT_LT (peakBetween (released, 0.9), 1.0e-3f) << "a later note outlasts its note-off";
                }
            }
}

// A fixed performance through both engines with effects, for comparing the formats.
template <typename Make> std::vector<float> referencePerformance (Make make)
{
    auto p = make();
    EXPECT_TRUE (p->ready()) << p->error;
    if (!p->ready())
        return {};
    p->tempo = 100.0;
    p->set ("chEnabled", 1.0f);
    p->set ("dlEnabled", 1.0f);
    p->set ("dlSyncEnabled", 1.0f);
    p->set ("p1Pan", -0.5f);
    p->set ("lfoEnabled", 1.0f);
    p->set ("lfoVibratoDepth", 0.3f);
    std::vector<float> all;
    auto keep = [&] (const std::vector<float>& left)
    {
        all.insert (all.end(), left.begin(), left.end());
        all.insert (all.end(), p->lastRight.begin(), p->lastRight.end());
    };
    p->noteOn (60);
    p->noteOn (67);
    keep (p->render (0.3));
    p->controller (64, 127);
    p->noteOff (60);
    keep (p->render (0.2));
    p->set ("engineMode", 1.0f);
    keep (p->render (0.05));
    p->noteOn (64);
    keep (p->render (0.3));
    p->noteOff (64);
    keep (p->render (0.3));
    return all;
}
} // namespace scenarios
