/*
 * Drives the Arpeggiator call by call through process(). process() returns 1 when a step starts a
 * note and writes that note's pitch. It returns 2 when a note ends and leaves the pitch untouched,
 * and 0 otherwise. The helpers either record every event with the call it came from or collect the
 * next n note-ons. Tests cover the note order of each pattern number over one to four octaves and
 * seeded random draws. They also cover step timing without drift, gate lengths, editing held keys
 * mid-arpeggio, releasing the last key, and reset.
 */
#include "engine/Arpeggiator.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// One event from run: which call it came from, the process() result and the note written, or -1
// when process() wrote none.
struct Step
{
    long sample; // 1-based count of process() calls
    int result;
    int note;
};

// Runs process() and returns every non-zero result with the call it came from.
std::vector<Step> run (vesk::Arpeggiator& arp, long samples, long startAt = 0)
{
    std::vector<Step> steps;
    for (long i = 1; i <= samples; ++i)
    {
        int note = -1;
        if (const int r = arp.process (note); r != 0)
            steps.push_back ({startAt + i, r, note});
    }
    return steps;
}

// Returns only once count note-ons (result 1) have arrived and skips note-offs. The arpeggiator
// must therefore be enabled, have a usable rate and hold at least one key.
std::vector<int> playedNotes (vesk::Arpeggiator& arp, int count)
{
    std::vector<int> notes;
    while ((int)notes.size() < count)
    {
        int note = -1;
        if (arp.process (note) == 1)
            notes.push_back (note);
    }
    return notes;
}

// A fast clock: one step every 8 samples, so a gate of 0.8 ends a note on its 7th sample.
vesk::Arpeggiator makeArp (int pattern, int octaves)
{
    vesk::Arpeggiator arp;
    arp.enabled = true;
    arp.pattern = pattern;
    arp.octaves = octaves;
    arp.sampleRate = 64.0;
    arp.rate = 8.0f;
    return arp;
}

struct PatternCase
{
    int pattern;
    int octaves;
    std::vector<int> expected;
};

class ArpeggiatorPatterns : public testing::TestWithParam<PatternCase>
{
};

// Pattern 0 climbs the sorted chord, then each higher octave at +12. Pattern 1 descends from the
// top. Pattern 2 goes up and back without repeating the end notes. Pattern 4 keeps the order the
// keys arrived in within each octave. Each case wraps back to its first note at the end.
TEST_P (ArpeggiatorPatterns, PlaysTheHeldChordInPatternOrder)
{
    const auto& c = GetParam();
    auto arp = makeArp (c.pattern, c.octaves);
    // Arrival order differs from pitch order, so sorted and as-played patterns differ.
    for (int n : {64, 60, 67})
        arp.noteOn (n, 100);
    EXPECT_EQ (playedNotes (arp, (int)c.expected.size()), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    Arpeggiator, ArpeggiatorPatterns,
    testing::Values (
        PatternCase { 0, 1, { 60, 64, 67, 60, 64 } },
        PatternCase { 0, 2, { 60, 64, 67, 72, 76, 79, 60 } },
        PatternCase { 0, 3, { 60, 64, 67, 72, 76, 79, 84, 88, 91, 60 } },
        PatternCase { 0, 4, { 60, 64, 67, 72, 76, 79, 84, 88, 91, 96, 100, 103, 60 } },
        PatternCase { 1, 1, { 67, 64, 60, 67 } },
        PatternCase { 1, 2, { 79, 76, 72, 67, 64, 60, 79 } },
        PatternCase { 1, 3, { 91, 88, 84, 79, 76, 72, 67, 64, 60, 91 } },
        PatternCase { 1, 4, { 103, 100, 96, 91, 88, 84, 79, 76, 72, 67, 64, 60, 103 } },
        PatternCase { 2, 1, { 60, 64, 67, 64, 60, 64, 67 } },
        PatternCase { 2, 2, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64 } },
        PatternCase { 2, 3, { 60, 64, 67, 72, 76, 79, 84, 88, 91, 88, 84, 79, 76, 72, 67, 64, 60, 64 } },
        PatternCase { 2, 4, { 60, 64, 67, 72, 76, 79, 84, 88, 91, 96, 100, 103, 100, 96, 91, 88, 84, 79, 76, 72, 67, 64, 60, 64 } },
        PatternCase { 4, 1, { 64, 60, 67, 64 } },
        PatternCase { 4, 2, { 64, 60, 67, 76, 72, 79, 64 } },
        PatternCase { 4, 3, { 64, 60, 67, 76, 72, 79, 88, 84, 91, 64 } },
        PatternCase { 4, 4, { 64, 60, 67, 76, 72, 79, 88, 84, 91, 100, 96, 103, 64 } }));
// clang-format on

TEST (Arpeggiator, SingleNoteOverOctavesAndClampedToMidiRange)
{
    struct Case
    {
        int pattern, octaves, note;
        std::vector<int> expected;
    };
    // A single key still spans the octaves. Two octaves above 120 would be 132, which plays as
    // 127.
    const Case cases[] = {
        {0, 3, 48, {48, 60, 72, 48, 60}},
        {1, 3, 48, {72, 60, 48, 72}},
        {2, 3, 48, {48, 60, 72, 60, 48, 60, 72}},
        {0, 2, 120, {120, 127, 120, 127}}, // 132 plays as 127
    };
    for (const auto& c : cases)
    {
        auto arp = makeArp (c.pattern, c.octaves);
        arp.noteOn (c.note, 100);
        EXPECT_EQ (playedNotes (arp, (int)c.expected.size()), c.expected)
            << "pattern " << c.pattern << ", octaves " << c.octaves;
    }

    auto arp = makeArp (0, 2);
    arp.noteOn (120, 100);
    // The clamp is applied at playback: sequence itself keeps the unclamped 132.
    EXPECT_EQ (arp.sequence, (std::vector<int>{120, 132}));
}

TEST (Arpeggiator, UpDownWithTwoEntriesAlternates)
{
    // With only two entries, up-down cannot skip repeated end notes without stalling, so it just
    // alternates.
    auto arp = makeArp (2, 1);
    arp.noteOn (60, 100);
    arp.noteOn (62, 100);
    EXPECT_EQ (playedNotes (arp, 6), (std::vector<int>{60, 62, 60, 62, 60, 62}));
}

TEST (Arpeggiator, RandomDrawsUniformlyFromEveryOctaveWithTheFixedSeed)
{
    for (int octaves = 1; octaves <= 4; ++octaves)
    {
        // Pattern 3 must reach every entry of the octave-expanded sequence and leaves position at
        // 0.
        auto arp = makeArp (3, octaves);
        for (int n : {64, 60, 67})
            arp.noteOn (n, 100);
        const auto notes = playedNotes (arp, 400);

        std::set<int> allowed;
        for (int k = 0; k < octaves; ++k)
            for (int n : {60, 64, 67})
                allowed.insert (n + 12 * k);
        EXPECT_EQ (std::set<int> (notes.begin(), notes.end()), allowed) << octaves << " octaves";
        EXPECT_EQ (arp.position, 0);

        // Seeded with 0x2A03 and fed to the standard uniform distribution.
        std::mt19937 rng (0x2A03);
        // Reproduces the draws outside the class: indexes 0 to 3 * octaves - 1 drawn with
        // std::mt19937 and uniform_int_distribution. The first 20 notes must equal sequence at
        // those indexes.
        std::uniform_int_distribution<int> pick (0, 3 * octaves - 1);
        for (size_t i = 0; i < 20; ++i)
            EXPECT_EQ (notes[i], arp.sequence[(size_t)pick (rng)]) << "draw " << i;
    }
}

TEST (Arpeggiator, ResetDoesNotReseedTheRandomPattern)
{
    auto arp = makeArp (3, 4);
    for (int n : {60, 64, 67})
        arp.noteOn (n, 100);
    playedNotes (arp, 5);
    // The copy carries the generator state. Matching output after reset and the same chord shows
    // that reset leaves the generator where it was.
    auto continued = arp;
    arp.reset();
    for (int n : {60, 64, 67})
        arp.noteOn (n, 100);
    EXPECT_EQ (playedNotes (arp, 50), playedNotes (continued, 50));
}

TEST (Arpeggiator, StepsFallOnTheRateWithoutDrift)
{
    struct Case
    {
        double sampleRate;
        float rate;
    };
    for (const auto& c : {Case{48000.0, 8.0f}, Case{44100.0, 7.3f}, Case{96000.0, 30.0f}})
    {
        vesk::Arpeggiator arp;
        arp.enabled = true;
        arp.sampleRate = c.sampleRate;
        arp.rate = c.rate;
        arp.gate = 0.5f;
        arp.noteOn (60, 100);

        // Step lengths need not be whole: 44100 / 7.3 is about 6041.1 samples. Note-on k must land
        // within one sample of k step lengths, so the fractional part is carried rather than lost.
        const double stepLength = c.sampleRate / c.rate;
        // 40.5 steps of samples: 40 note-ons, each followed half a step later by its note-off at
        // gate 0.5, giving 80 events.
        const auto steps = run (arp, (long)(stepLength * 40.5));
        int ons = 0;
        long lastOn = 0;
        for (const auto& s : steps)
        {
            if (s.result == 1)
            {
                ++ons;
                lastOn = s.sample;
                EXPECT_NEAR ((double)s.sample, ons * stepLength, 1.0) << "note-on " << ons;
            }
            else
            {
                EXPECT_NEAR ((double)(s.sample - lastOn), 0.5 * stepLength, 1.0) << "gate end after " << ons;
            }
        }
        EXPECT_EQ (ons, 40);
        EXPECT_EQ (steps.size(), 80u);
    }
}

TEST (Arpeggiator, FullGateNeverEndsANote)
{
    // Gate 1.0 ends no note: every event in 400 samples is a note-on.
    auto arp = makeArp (0, 1);
    arp.gate = 1.0f;
    arp.noteOn (60, 100);
    for (const auto& s : run (arp, 400))
        EXPECT_EQ (s.result, 1);
}

TEST (Arpeggiator, DisabledOrEmptyDoesNotAdvance)
{
    // Disabled, or enabled with sampleRate 0, process() yields no events and the phase stays at 0.
    auto arp = makeArp (0, 1);
    arp.enabled = false;
    arp.noteOn (60, 100);
    EXPECT_TRUE (run (arp, 100).empty());
    EXPECT_EQ (arp.phase, 0.0);

    arp.enabled = true;
    arp.sampleRate = 0.0;
    EXPECT_TRUE (run (arp, 100).empty());
    EXPECT_EQ (arp.phase, 0.0);
}

TEST (Arpeggiator, RepeatedKeyOnlyUpdatesVelocity)
{
    auto arp = makeArp (0, 1);
    arp.noteOn (60, 100);
    arp.noteOn (64, 90);
    playedNotes (arp, 1);
    const auto sequence = arp.sequence;
    const int position = arp.position;

    // A second noteOn for a held key only changes velocity. The held list, sequence and position
    // stay as they were.
    arp.noteOn (60, 20);
    EXPECT_EQ (arp.velocity, 20);
    EXPECT_EQ (arp.heldNotes, (std::vector<int>{60, 64}));
    EXPECT_EQ (arp.sequence, sequence);
    EXPECT_EQ (arp.position, position);
}

TEST (Arpeggiator, ChangingHeldNotesKeepsPositionUnlessPastTheEnd)
{
    auto arp = makeArp (0, 1);
    for (int n : {60, 64, 67})
        arp.noteOn (n, 100);
    EXPECT_EQ (playedNotes (arp, 2), (std::vector<int>{60, 64}));
    arp.noteOn (62, 100); // sequence 60 62 64 67, position stays 2
    // Position 2 now holds 64 in 60 62 64 67, so 64 and 67 play, then the sequence wraps to 60.
    EXPECT_EQ (playedNotes (arp, 3), (std::vector<int>{64, 67, 60}));

    EXPECT_EQ (playedNotes (arp, 2), (std::vector<int>{62, 64})); // position now 3
    arp.noteOff (67);
    arp.noteOff (64); // two entries left: position 3 rewinds to 0
    EXPECT_EQ (arp.position, 0);
    EXPECT_EQ (playedNotes (arp, 2), (std::vector<int>{60, 62}));
}

TEST (Arpeggiator, ReleasingTheLastKey)
{
    // Within the gate: one note-off on the very next call.
    {
        auto arp = makeArp (0, 1);
        arp.noteOn (60, 100);
        playedNotes (arp, 1);
        arp.noteOff (60);
        int note = -1;
        // Releasing the last key while its note sounds gives one note-off on the next call without
        // writing a note, then silence.
        EXPECT_EQ (arp.process (note), 2);
        EXPECT_EQ (note, -1);
        EXPECT_TRUE (run (arp, 100).empty());
    }
    // After the gate has ended the note: nothing more.
    {
        auto arp = makeArp (0, 1);
        arp.noteOn (60, 100);
        playedNotes (arp, 1);
        // Seven calls after the note-on: the gate ends the note once and nothing else happens.
        const auto tail = run (arp, 7);
        ASSERT_EQ (tail.size(), 1u);
        EXPECT_EQ (tail[0].result, 2);
        arp.noteOff (60);
        EXPECT_TRUE (run (arp, 100).empty());
    }
    // Released within the gate, then a new key: the pending note-off, and the gate time
    // that still runs from the previous arpeggio may end "a note" once before the first step.
    {
        auto arp = makeArp (0, 1);
        arp.noteOn (60, 100);
        playedNotes (arp, 1);
        arp.noteOff (60);
        arp.noteOn (62, 100);
        // The pending note-off arrives on call 1, one more note-off follows from the old gate
        // timing, and the new key's first note comes on call 9.
        const auto steps = run (arp, 9);
        ASSERT_EQ (steps.size(), 3u);
        EXPECT_EQ (steps[0].result, 2);
        EXPECT_EQ (steps[0].sample, 1);
        EXPECT_EQ (steps[1].result, 2);
        EXPECT_EQ (steps[2].result, 1);
        EXPECT_EQ (steps[2].sample, 9);
        EXPECT_EQ (steps[2].note, 62);
    }
}

TEST (Arpeggiator, ResetSilentlyRestartsTheClock)
{
    auto arp = makeArp (2, 2);
    arp.noteOn (60, 100);
    arp.noteOn (64, 100);
    playedNotes (arp, 3);
    // reset drops held keys, zeroes the phase, restores ascending and a velocity of 100, and makes
    // process() silent.
    arp.reset();
    EXPECT_TRUE (run (arp, 100).empty());
    EXPECT_TRUE (arp.heldNotes.empty());
    EXPECT_EQ (arp.phase, 0.0);
    EXPECT_TRUE (arp.ascending);
    EXPECT_EQ (arp.velocity, 100);

    // The first note of the next arpeggio comes one full step after its key.
    arp.noteOn (60, 100);
    const auto steps = run (arp, 8);
    ASSERT_FALSE (steps.empty());
    EXPECT_EQ (steps.back().result, 1);
    EXPECT_EQ (steps.back().sample, 8);
}

TEST (Arpeggiator, HoldsAllNotesWithoutGrowing)
{
    // 128 keys over 4 octaves fill 512 sequence entries, and out-of-range key 200 adds none.
    // Neither vector's capacity changes, so room for the full range already exists at
    // construction.
    auto arp = makeArp (0, 4);
    const auto heldCapacity = arp.heldNotes.capacity();
    const auto sequenceCapacity = arp.sequence.capacity();
    for (int n = 0; n < 128; ++n)
        arp.noteOn (n, 100);
    arp.noteOn (200, 100);
    EXPECT_EQ (arp.sequence.size(), 512u);
    EXPECT_EQ (arp.heldNotes.capacity(), heldCapacity);
    EXPECT_EQ (arp.sequence.capacity(), sequenceCapacity);
}
} // namespace
