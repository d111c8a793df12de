/*
 * Tests an extractor that turns a timed list of APU register writes into pulse, triangle and noise
 * instruments. Each test builds a register log with the chainable Log builder, runs a fresh
 * extractor through extracted, and checks the instruments it reports, the samples per frame, the
 * fold count and the per-channel instrument counts. volumeShape writes a pulse-1 note whose
 * control byte changes just before each frame boundary, and lane trims a 64-entry lane to its used
 * length so it can be compared with a vector. Times are sample counts; at the default rate of 60 a
 * frame is 735 samples.
 */
#include "chipimport/VgmInstrumentExtractor.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk
{
namespace
{
// Samples per frame at rate 60 (44100 / 60); every frame-relative time in these tests is a
// multiple of it, often less 20 so the write lands before that boundary.
constexpr uint64_t frame = 735;

// A register log written step by step; times are in samples.
struct Log
{
    // Records stay in the order they were written, and each one carries the time current at its
    // write.
    std::vector<VgmCommand> commands;
    // Stamped on every following write until at() moves it; no test moves it backwards.
    uint64_t time = 0;

    // Register and value are cut to uint8_t, and the builder is returned so calls chain, e.g.
    // write (0, 0x30).write (2, 0x90).
    Log& write (int reg, int value)
    {
        commands.push_back ({VgmCommand::ApuWrite, (uint8_t)reg, (uint8_t)value, time});
        return *this;
    }
    // Only sets the stamp for later writes; it neither sorts nor adds a record.
    Log& at (uint64_t t)
    {
        time = t;
        return *this;
    }
    // Pulse note on channel 0 or 1: control byte, then timer low, then trigger with timer high.
    Log& pulseNote (int channel, int control, int timer)
    {
        // Each pulse channel owns four registers, so channel 1 writes 4, 6 and 7.
        const int base = channel * 4;
        // Timer bits 0-7 go to base + 2 and bits 8-10 to base + 3; timer 400 (0x190) writes 0x90
        // and then 0x01.
        return write (base, control).write (base + 2, timer & 0xFF).write (base + 3, (timer >> 8) & 0x07);
    }
};

// A new extractor each call, so no result leaks between logs; returned by value so tests read its
// public results.
VgmInstrumentExtractor extracted (const Log& log, uint32_t rate = 60)
{
    VgmInstrumentExtractor x;
    x.extract (log.commands, 0, rate);
    return x;
}

// length must lie in 0..64, since it is used directly as an end position in the array.
std::vector<int> lane (const std::array<int, 64>& values, int length)
{
    return {values.begin(), values.begin() + length};
}

// A pulse-1 note that starts at `start` with the first of `volumes` and changes to each next one just
// before the following frame boundaries, then is silenced.
Log& volumeShape (Log& log, uint64_t start, std::vector<int> volumes, int duty = 2, int timer = 400)
{
    // Control byte: duty in bits 6-7, 0x30 in bits 4-5, volume in the low four bits; duty 2 with
    // volume 15 gives 0xBF.
    log.at (start).pulseNote (0, (duty << 6) | 0x30 | volumes[0], timer);
    for (size_t k = 1; k < volumes.size(); ++k)
        log.at (start + k * frame - 20).write (0, (duty << 6) | 0x30 | volumes[k]);
    // 0x30 is volume 0; with three volumes this silencing write lands at sample 2185, before the
    // fourth boundary.
    return log.at (start + volumes.size() * frame - 20).write (0, 0x30);
}

TEST (VgmInstrumentExtractor, FrameLengthFollowsTheRate)
{
    // 0 and 1001 fall back to 735; any other rate gives 44100 / rate rounded down, so 7 gives 6300
    // and 1000 gives 44.
    const std::pair<uint32_t, uint64_t> cases[] = {{0, 735}, {1001, 735}, {50, 882}, {7, 6300}, {60, 735}, {1000, 44}};
    for (auto [rate, samples] : cases)
    {
        Log log;
        log.pulseNote (0, 0xBF, 300);
        // Streaming the rate labels whichever case fails.
        EXPECT_EQ (extracted (log, rate).frameSamples, samples) << rate;
    }
}

TEST (VgmInstrumentExtractor, SteadyNoteIsATone)
{
    Log log;
    // Duty 2 at full volume, silenced just after frame 10, with no change in between.
    log.pulseNote (0, 0xBF, 0x0FD).at (10 * frame).write (0, 0x30);
    const auto x = extracted (log);

    ASSERT_EQ (x.instruments.size(), 1u);
    const auto& i = x.instruments[0];
    EXPECT_EQ (i.name, "Pulse1 Tone 1");
    EXPECT_EQ (i.channel, 0);
    EXPECT_EQ (i.duty, 2);
    EXPECT_EQ (i.volume, 15);
    // The pitch is checked against the static conversion using clock 1789773 and no triangle flag,
    // and timer 0x0FD must land within 0.05 of semitone 69.
    EXPECT_FLOAT_EQ (i.basePitch, VgmInstrumentExtractor::timerToSemitone (0x0FD, 1789773, false));
    EXPECT_NEAR (i.basePitch, 69.0f, 0.05f);
    // With no varying lane the note is a Tone with no steps, and one note leaves nothing to fold.
    EXPECT_FALSE (i.seq.hasSteps());
    EXPECT_EQ (x.mergedCount, 0);
}

TEST (VgmInstrumentExtractor, TimerPitch)
{
    // Timer 0 returns 0 instead of a pitch.
    EXPECT_EQ (VgmInstrumentExtractor::timerToSemitone (0, 1789773, false), 0.0f);
    // The triangle sounds an octave below a pulse with the same timer.
    EXPECT_NEAR (VgmInstrumentExtractor::timerToSemitone (253, 1789773, false) -
                     VgmInstrumentExtractor::timerToSemitone (253, 1789773, true),
                 12.0f, 1e-4f);
}

TEST (VgmInstrumentExtractor, KindsFromTheLanesThatVary)
{
    // volLane is empty when no volume change remains after leading silent frames are dropped.
    struct Case
    {
        std::vector<int> volumes;
        const char* name;
        std::vector<int> volLane;
    };
    // A fall from 15 is named Lead and a fall from 10 is named Soft; in the third case the two
    // silent frames are dropped, leaving a steady 8.
    const Case cases[] = {
        {{15, 12, 9, 6, 3}, "Pulse1 Lead 1", {15, 12, 9, 6, 3}},
        {{10, 7, 4, 1}, "Pulse1 Soft 1", {10, 7, 4, 1}},
        {{0, 0, 8, 8, 8}, "Pulse1 Tone 1", {}}, // starts at its first audible frame
    };
    for (const auto& c : cases)
    {
        Log log;
        const auto x = extracted (volumeShape (log, 0, c.volumes));
        ASSERT_EQ (x.instruments.size(), 1u) << c.name;
        EXPECT_EQ (x.instruments[0].name, c.name);
        EXPECT_EQ (lane (x.instruments[0].seq.vol, x.instruments[0].seq.numVol), c.volLane) << c.name;
        // The stored volume is the first lane value, or the steady level (8 here) when there is no
        // lane.
        EXPECT_EQ (x.instruments[0].volume, c.volLane.empty() ? 8 : c.volumes[0]);
    }

    Log morph;
    // 0x3F, 0x7F and 0xBF keep volume 15 and step the duty through 0, 1 and 2, so only the duty
    // lane varies.
    morph.pulseNote (0, 0x3F, 400).at (frame - 20).write (0, 0x7F).at (2 * frame - 20).write (0, 0xBF);
    morph.at (3 * frame - 20).write (0, 0x30);
    auto x = extracted (morph);
    ASSERT_EQ (x.instruments.size(), 1u);
    EXPECT_EQ (x.instruments[0].name, "Pulse1 Morph 1");
    EXPECT_EQ (lane (x.instruments[0].seq.duty, x.instruments[0].seq.numDuty), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ (x.instruments[0].seq.numVol, 0);

    // Timers 255 and 113 lie 14 semitones apart: stored as 12.
    Log slide;
    // Writing register 2 changes only the timer's low byte; the high bits stay 0, so the timer
    // goes from 255 to 113.
    slide.pulseNote (0, 0xBF, 255).at (frame - 20).write (2, 113).at (2 * frame - 20).write (0, 0x30);
    x = extracted (slide);
    ASSERT_EQ (x.instruments.size(), 1u);
    EXPECT_EQ (x.instruments[0].name, "Pulse1 Slide 1");
    EXPECT_EQ (lane (x.instruments[0].seq.pitch, x.instruments[0].seq.numPitch), (std::vector<int>{0, 12}));
}

// The first note lasts one frame; the second has only one audible frame once its two silent frames
// are dropped. Neither is kept.
TEST (VgmInstrumentExtractor, ShortNotesGiveNothing)
{
    Log log;
    volumeShape (log, 0, {15});
    volumeShape (log, 10 * frame, {0, 0, 9});
    EXPECT_TRUE (extracted (log).instruments.empty());
}

TEST (VgmInstrumentExtractor, LongNoteSplitsAt64FramesAndFolds)
{
    Log log;
    // About 99 frames with no change: the second 64-frame piece matches the first and is folded
    // into it, leaving one instrument.
    log.pulseNote (0, 0xBF, 400).at (99 * frame + 100).write (0, 0x30);
    const auto x = extracted (log);
    ASSERT_EQ (x.instruments.size(), 1u);
    EXPECT_EQ (x.mergedCount, 1);
}

TEST (VgmInstrumentExtractor, LoopDetection)
{
    Log log;
    // Six alternating frames are marked as looping. Five alternating frames, and a steady fall,
    // are not. The three notes have different duties, so none folds into another.
    volumeShape (log, 0, {15, 12, 15, 12, 15, 12});
    volumeShape (log, 20 * frame, {15, 12, 15, 12, 15}, 0);
    volumeShape (log, 40 * frame, {15, 14, 13, 12, 11, 10, 9}, 1);
    const auto x = extracted (log);
    ASSERT_EQ (x.instruments.size(), 3u);
    EXPECT_EQ (x.instruments[0].seq.numVol, 6);
    EXPECT_TRUE (x.instruments[0].seq.volLoop);
    EXPECT_FALSE (x.instruments[1].seq.volLoop);
    EXPECT_FALSE (x.instruments[2].seq.volLoop);
}

TEST (VgmInstrumentExtractor, TriangleAndNoise)
{
    Log log;
    // Triangle: register 8 is given 0x81, and the timer is 0x180 (low 0x80, high 1).
    log.write (0x08, 0x81).write (0x0A, 0x80).write (0x0B, 0x01);
    log.at (frame - 20).write (0x0A, 0x40);     // a slide
    log.at (3 * frame - 20).write (0x08, 0x00); // a 0 to the triangle's register 0 ends nothing
    // Noise: 0x3C is volume 12, register 0x0E is the period and register 0x0F triggers the note.
    log.at (4 * frame - 20).write (0x0C, 0x3C).write (0x0E, 0x05).write (0x0F, 0x00);
    log.at (5 * frame - 20).write (0x0E, 0x0F); // the noise period plays no part
    // 0x36 drops the volume to 6. The writes to 0x10, 0x15 and 0x17 do not touch the noise lanes.
    log.at (6 * frame - 20).write (0x0C, 0x36).write (0x10, 0x1F).write (0x15, 0x0F).write (0x17, 0x40);
    // The noise gets one frame at its trigger, then boundaries 4 and 5 at 12 and boundary 6 at 6,
    // which makes the four-entry lane checked below.
    log.at (7 * frame - 20).write (0x0C, 0x30);
    const auto x = extracted (log);

    // The noise, closed by its 0x30 write, comes first; the triangle stays open until the list
    // runs out.
    ASSERT_EQ (x.instruments.size(), 2u);
    const auto& tri = x.instruments[1];
    EXPECT_EQ (tri.name, "Triangle Slide 1");
    // The triangle has no volume or duty bits, so it reports 15 and 0 with empty lanes.
    EXPECT_EQ (tri.volume, 15);
    EXPECT_EQ (tri.duty, 0);
    EXPECT_EQ (tri.seq.numVol, 0);
    EXPECT_EQ (tri.seq.numDuty, 0);
    EXPECT_EQ (tri.seq.numPitch, 7); // ended by the end of the list, not by the 0 write

    const auto& noise = x.instruments[0];
    EXPECT_EQ (noise.name, "Noise Lead 1");
    EXPECT_EQ (noise.basePitch, 0.0f);
    EXPECT_EQ (noise.seq.numPitch, 0);
    EXPECT_EQ (lane (noise.seq.vol, noise.seq.numVol), (std::vector<int>{12, 12, 12, 6}));
}

TEST (VgmInstrumentExtractor, OtherRegistersAndRecordsChangeNothing)
{
    Log log;
    log.pulseNote (0, 0xBF, 400);
    // Writes to other registers, including 0x83 outside the APU range, leave the pulse note
    // unchanged.
    log.at (frame - 20).write (0x10, 0x0F).write (0x15, 0x00).write (0x17, 0xC0).write (0x83, 0x30);
    log.commands.push_back ({VgmCommand::End, 0, 0, 2 * frame - 20});
    // Both records sit in the middle of the note. The Unset record carries reg 0 and value 0x30,
    // which would silence pulse 1 if it were taken as a write.
    log.commands.push_back ({VgmCommand::Unset, 0x00, 0x30, 2 * frame - 10});
    log.at (3 * frame - 20).write (0, 0x30);
    const auto x = extracted (log);
    ASSERT_EQ (x.instruments.size(), 1u);
    EXPECT_EQ (x.instruments[0].name, "Pulse1 Tone 1");
}

TEST (VgmInstrumentExtractor, FoldingToleratesOneStep)
{
    Log log;
    volumeShape (log, 0, {15, 12, 9});
    volumeShape (log, 10 * frame, {14, 11, 8});    // one lower throughout: folded
    volumeShape (log, 20 * frame, {15, 12, 7});    // two lower in one step: kept apart
    volumeShape (log, 30 * frame, {15, 12, 9}, 1); // another duty: kept apart
    const auto x = extracted (log);
    ASSERT_EQ (x.instruments.size(), 3u);
    EXPECT_EQ (x.instruments[1].name, "Pulse1 Lead 2");
    EXPECT_EQ (x.instruments[2].name, "Pulse1 Lead 3");
    // Only the one-lower note folds; the numbers after Lead count the instruments kept for this
    // kind on this channel.
    EXPECT_EQ (x.mergedCount, 1);

    // A longer note that folds replaces the stored lanes.
    Log longer;
    volumeShape (longer, 0, {15, 12, 9});
    // The longer note still folds: its first three frames match, and its five-entry volume lane
    // replaces the stored one.
    volumeShape (longer, 10 * frame, {15, 12, 9, 6, 3});
    const auto y = extracted (longer);
    ASSERT_EQ (y.instruments.size(), 1u);
    EXPECT_EQ (y.instruments[0].seq.numVol, 5);
}

TEST (VgmInstrumentExtractor, ChannelStopsAtFiftyInstruments)
{
    Log log;
    uint64_t t = 0;
    // 4 duties × 8 volumes × 2 pitch shapes make 64 distinct two-frame notes, five frames apart,
    // which is more than the 50 allowed on channel 0.
    for (int duty = 0; duty < 4; ++duty)
        for (int volume = 1; volume <= 15; volume += 2)
            for (int rise : {0, 4})
            {
                log.at (t).pulseNote (0, (duty << 6) | 0x30 | volume, 800);
                // When rise is 4, only the timer's low byte changes from 0x20 to 0xF4, which adds
                // a pitch step.
                log.at (t + frame - 20).write (2, rise == 0 ? 800 & 0xFF : 500 & 0xFF);
                log.at (t + 2 * frame - 20).write (0, 0x30);
                t += 5 * frame;
            }
    auto x = extracted (log);
    // instrumentCount is per channel; index 0 is pulse 1.
    EXPECT_EQ (x.instrumentCount[0], 50);
    EXPECT_EQ (x.instruments.size(), 50u);

    // Past the limit a trigger captures nothing; the next boundary starts a note, which still folds.
    const int merged = x.mergedCount;
    log.at (t).pulseNote (0, 0x3F, 800).at (t + 50).write (0, 0x35);
    log.at (t + 3 * frame - 20).write (0, 0x30);
    // Pulse 2 has its own count, so its note is still captured after pulse 1 has reached the
    // limit.
    log.at (t + 5 * frame).pulseNote (1, 0xBF, 400).at (t + 8 * frame).write (4, 0x30);
    x = extracted (log);
    EXPECT_EQ (x.instrumentCount[0], 50);
    EXPECT_EQ (x.mergedCount, merged + 1);
    EXPECT_EQ (x.instruments.back().name, "Pulse2 Tone 1");
}

TEST (VgmInstrumentExtractor, FrameLimitEndsAnEndlessNote)
{
    Log log;
    log.pulseNote (0, 0xBF, 400);
    // The pulse-1 note is never silenced, so it runs from the first frame until the frame limit;
    // everything later is never reached.
    log.at (4000000000ull * frame).pulseNote (1, 0xBF, 400).at (4000000010ull * frame).write (4, 0x30);
    log.at (~0ull).write (0, 0x30);
    const auto x = extracted (log);
    ASSERT_EQ (x.instruments.size(), 1u); // the writes after the limit are never reached
    // One frame at the trigger and a million at boundaries: 15,625 notes of 64 frames, all alike.
    EXPECT_EQ (x.mergedCount, (int)(VgmInstrumentExtractor::maxFrames / 64) - 1);

    // Silence costs nothing: a write far in the future after an idle stretch is still reached.
    Log idle;
    // Nothing sounds before this note, so the long idle stretch does not reach the frame limit.
    idle.at (4000000000ull * frame).pulseNote (1, 0xBF, 400).at (4000000010ull * frame).write (4, 0x30);
    // A trigger at the largest time has no frames after it and adds nothing.
    idle.at (~0ull).pulseNote (0, 0xBF, 400);
    const auto y = extracted (idle);
    ASSERT_EQ (y.instruments.size(), 1u);
    EXPECT_EQ (y.instruments[0].name, "Pulse2 Tone 1");
}

TEST (VgmInstrumentExtractor, ExtractStartsClean)
{
    Log log;
    volumeShape (log, 0, {15, 12, 9});
    VgmInstrumentExtractor x;
    x.extract (log.commands, 0, 60);
    // A second run on the same object replaces the results instead of adding to them, so the count
    // stays 1.
    x.extract (log.commands, 0, 60);
    EXPECT_EQ (x.instruments.size(), 1u);
    EXPECT_EQ (x.instrumentCount[0], 1);
    // An empty list clears the instruments but still takes the new rate, so 50 gives 882 samples
    // per frame.
    x.extract ({}, 0, 50);
    EXPECT_TRUE (x.instruments.empty());
    EXPECT_EQ (x.frameSamples, 882u);
}

} // namespace
} // namespace vesk
