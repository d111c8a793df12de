/*
 * Tests midiexport. buildSeqPattern turns a StepSequenceData's pitch and volume lanes into a MIDI
 * note sequence on channel 1, and writeSeqPatternFile writes that sequence as a Standard MIDI file
 * into the export folder, reporting an ExportStatus. pattern builds the input, while notesOf and
 * pitchesOf read the notes back. Each step lasts 240 ticks of a 960-tick quarter note and each
 * note sounds for 216 ticks. The file's tempo comes from the step rate and is bounded at both
 * ends.
 */
#include "chipimport/MidiExport.h"

#include "ExportTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <vector>

namespace vesk
{
namespace
{
using test::ExportFixture;

// Fills the first entries of each lane and sets the lane lengths from the vectors. The caller must
// not pass more values than the fixed lanes hold.
StepSequenceData pattern (std::vector<int> pitches, std::vector<int> volumes, bool volLoop)
{
    StepSequenceData seq;
    for (size_t i = 0; i < pitches.size(); ++i)
        seq.pitch[i] = pitches[i];
    for (size_t i = 0; i < volumes.size(); ++i)
        seq.vol[i] = volumes[i];
    seq.numPitch = (int)pitches.size();
    seq.numVol = (int)volumes.size();
    seq.volLoop = volLoop;
    return seq;
}

struct Note
{
    int note;
    int velocity;
    double on;
    double off;
};

// Pairs each note-on with its linked note-off and records the off time, or -1 when no note-off is
// linked. It also checks that every note-on uses channel 1.
std::vector<Note> notesOf (const juce::MidiMessageSequence& s)
{
    std::vector<Note> notes;
    for (int i = 0; i < s.getNumEvents(); ++i)
    {
        const auto* e = s.getEventPointer (i);
        // Note-offs and meta events are skipped, so the list holds one entry per sounding note, in
        // event order.
        if (!e->message.isNoteOn())
            continue;
        EXPECT_EQ (e->message.getChannel(), 1);
        EXPECT_NE (e->noteOffObject, nullptr);
        notes.push_back ({e->message.getNoteNumber(), e->message.getVelocity(), e->message.getTimeStamp(),
                          e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp() : -1.0});
    }
    return notes;
}

std::vector<int> pitchesOf (const juce::MidiMessageSequence& s)
{
    std::vector<int> out;
    for (auto& n : notesOf (s))
        out.push_back (n.note);
    return out;
}

TEST (MidiExport, PatternStepsVelocitiesAndGates)
{
    // The pitch lane is added to base 60: 0, 12, -12 and 7 become 60, 72, 48 and 67.
    const auto notes = notesOf (midiexport::buildSeqPattern (pattern ({0, 12, -12, 7}, {15}, false), 60));
    ASSERT_EQ (notes.size(), 4u);
    const int expectedNotes[] = {60, 72, 48, 67};
    for (size_t j = 0; j < 4; ++j)
    {
        EXPECT_EQ (notes[j].note, expectedNotes[j]);
        EXPECT_EQ (notes[j].velocity, 127);
        // Step j starts at 240 * j ticks (0, 240, 480, 720) and ends 216 ticks later, so each note
        // sounds for nine tenths of its step.
        EXPECT_EQ (notes[j].on, 240.0 * (double)j);
        EXPECT_EQ (notes[j].off, 240.0 * (double)j + 216.0);
    }
}

TEST (MidiExport, VolumeLaneGivesVelocitiesAndRests)
{
    struct Case
    {
        std::vector<int> volumes;
        bool loop;
        std::vector<int> soundingSteps; // pitch lane is 0, 1, 2, 3 over base 0
        std::vector<int> velocities;
    };
    // Volumes map to velocities: 1 to 15, 2 to 23, 3 to 31 and 15 to 127, which fits volume * 8 +
    // 7. A zero volume rests, an empty lane plays every step at 127, and a lane shorter than the
    // pitch lane either holds its last value or loops. In the last case -3 rests step 0, and 40
    // sounds as 127.
    const Case cases[] = {
        {{15, 0}, true, {0, 2}, {127, 127}},
        {{15, 0}, false, {0}, {127}},
        {{}, false, {0, 1, 2, 3}, {127, 127, 127, 127}},
        {{1, 2}, false, {0, 1, 2, 3}, {15, 23, 23, 23}}, // a short lane holds its last value
        {{1, 2, 3}, true, {0, 1, 2, 3}, {15, 23, 31, 15}},
        {{-3, 40}, false, {1, 2, 3}, {127, 127, 127}},
    };
    for (const auto& c : cases)
    {
        const auto notes = notesOf (midiexport::buildSeqPattern (pattern ({0, 1, 2, 3}, c.volumes, c.loop), 0));
        std::vector<int> steps, velocities;
        for (auto& n : notes)
        {
            // With a pitch lane of 0, 1, 2, 3 over base 0, each note number is its step index, so
            // the list of notes is the list of sounding steps.
            steps.push_back (n.note);
            velocities.push_back (n.velocity);
        }
        EXPECT_EQ (steps, c.soundingSteps);
        EXPECT_EQ (velocities, c.velocities);
    }
}

TEST (MidiExport, NotesAreLimitedToTheMidiRange)
{
    // 80 + 60 and -80 + 60 fall outside 0..127 and are pinned to 127 and 0.
    EXPECT_EQ (pitchesOf (midiexport::buildSeqPattern (pattern ({80, -80, 0}, {15}, false), 60)),
               (std::vector<int>{127, 0, 60}));
    // Even the int extremes come out pinned to 127 and 0 rather than wrapped around.
    EXPECT_EQ (pitchesOf (midiexport::buildSeqPattern (pattern ({2147483647, -2147483647 - 1}, {}, false), 60)),
               (std::vector<int>{127, 0}));
    // An empty pitch lane gives no events at all, even with a volume lane.
    EXPECT_EQ (midiexport::buildSeqPattern (pattern ({}, {15}, false), 60).getNumEvents(), 0);
}

using MidiExportFile = ExportFixture;

// Each int keeps only its low byte, so the table can be written as plain numbers.
juce::MemoryBlock bytesOf (std::initializer_list<int> list)
{
    juce::MemoryBlock block;
    for (int b : list)
    {
        const auto byte = (char)b;
        block.append (&byte, 1);
    }
    return block;
}

TEST_F (MidiExportFile, ExactBytesOfTheFourStepExample)
{
    ExportStatus status{};
    const auto file =
        midiexport::writeSeqPatternFile (pattern ({0, 12, -12, 7}, {15}, false), 8.0f, "Lead", 60, &status);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (status, ExportStatus::written);
    EXPECT_EQ (file.getFileName(), "Lead.mid");
    EXPECT_EQ (file.getParentDirectory(), exportDirectory());

    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    // Delta times are MIDI variable-length numbers: 0x81 0x58 is 1 * 128 + 88 = 216, and 0x18 is
    // 24, the gap from 216 to 240. The track length of 47 is the sum of the event bytes that
    // follow.
    const auto expected = bytesOf ({
        'M',  'T',  'h',  'd',  0,    0,    0,    6,  0, 1, 0, 1, 0x03, 0xC0, // type 1, one track, 960 ticks
        'M',  'T',  'r',  'k',  0,    0,    0,    47,                         //
        0x00, 0x90, 60,   127,                                                // note 60 at tick 0
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                             // 500,000 us per quarter note
        0x81, 0x58, 0x80, 60,   0,                                            // off at 216
        0x18, 0x90, 72,   127,                                                // on at 240
        0x81, 0x58, 0x80, 72,   0,                                            //
        0x18, 0x90, 48,   127,                                                //
        0x81, 0x58, 0x80, 48,   0,                                            //
        0x18, 0x90, 67,   127,                                                //
        0x81, 0x58, 0x80, 67,   0,                                            //
        0x00, 0xFF, 0x2F, 0x00,                                               // end of track
    });
    EXPECT_EQ (data, expected);
}

// Reads the file back with juce::MidiFile and returns the first tempo event in microseconds per
// quarter note, or -1 when the file does not parse, has other than one track, or has no tempo
// event.
int tempoOfFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (!midi.readFrom (in) || midi.getNumTracks() != 1)
        return -1;
    const auto* track = midi.getTrack (0);
    for (int i = 0; i < track->getNumEvents(); ++i)
        if (track->getEventPointer (i)->message.isTempoMetaEvent())
            return juce::roundToInt (track->getEventPointer (i)->message.getTempoSecondsPerQuarterNote() * 1e6);
    return -1;
}

TEST_F (MidiExportFile, TempoFollowsTheStepRateWithinLimits)
{
    // Microseconds per quarter note are 4,000,000 / rate: 7 gives 571,429, and 70 or 66.6 both
    // give 60,060, the upper limit on rate. A rate of 0.5, 0 or a negative one gives the ceiling
    // of 6,000,000.
    const std::pair<float, int> cases[] = {{8.0f, 500000},  {0.5f, 6000000}, {70.0f, 60060},  {66.6f, 60060},
                                           {0.0f, 6000000}, {7.0f, 571429},  {-3.0f, 6000000}};
    for (auto [rate, micros] : cases)
    {
        const auto file = midiexport::writeSeqPatternFile (pattern ({0}, {}, false), rate, "Tempo", 60);
        ASSERT_TRUE (file.existsAsFile()) << rate;
        EXPECT_EQ (tempoOfFile (file), micros) << rate;
    }
}

TEST_F (MidiExportFile, NamesAndReplacement)
{
    const auto seq = pattern ({0, 1}, {}, false);
    // Without a name the file is called "Brennik Pattern.mid"; the slash and colon are dropped
    // from "a/b:c".
    EXPECT_EQ (midiexport::writeSeqPatternFile (seq, 8.0f, {}, 60).getFileName(), "Brennik Pattern.mid");
    EXPECT_EQ (midiexport::writeSeqPatternFile (seq, 8.0f, "a/b:c", 60).getFileName(), "abc.mid");

    const auto first = midiexport::writeSeqPatternFile (pattern ({0, 1, 2, 3, 4, 5, 6, 7}, {}, false), 8, "Same", 60);
    const auto firstSize = first.getSize();
    const auto second = midiexport::writeSeqPatternFile (seq, 8.0f, "Same", 60);
    EXPECT_EQ (first, second);
    // The eight-step pattern came first under the same name, so a smaller file shows the old one
    // was replaced.
    EXPECT_LT (second.getSize(), firstSize); // replaced, not appended to
}

TEST_F (MidiExportFile, NothingToWriteLeavesAnOlderFileAlone)
{
    const auto older = midiexport::writeSeqPatternFile (pattern ({0}, {}, false), 8.0f, "Kept", 60);
    ASSERT_TRUE (older.existsAsFile());

    // The three cases are: no pitch steps, every step rested by a zero volume that holds, and a
    // looped lane of zeros. Each counts as nothing to write.
    const StepSequenceData cases[] = {pattern ({}, {15}, false), pattern ({0, 1}, {0}, false),
                                      pattern ({0, 1}, {0, 0}, true)};
    for (const auto& seq : cases)
    {
        ExportStatus status = ExportStatus::written;
        // With nothing to write, the call returns an empty File before touching the older file of
        // the same name.
        EXPECT_EQ (midiexport::writeSeqPatternFile (seq, 8.0f, "Kept", 60, &status), juce::File());
        EXPECT_EQ (status, ExportStatus::nothingToWrite);
        EXPECT_TRUE (older.existsAsFile());
    }
}

TEST_F (MidiExportFile, AStaleFileThatCannotBeRemovedIsAFailure)
{
    // A non-empty folder under the file's name cannot be deleted like a file.
    const auto blocker = exportDirectory().getChildFile ("Blocked.mid");
    // create() on the inner file makes the "Blocked.mid" folder that holds it.
    ASSERT_TRUE (blocker.getChildFile ("inside").create().wasOk());

    ExportStatus status{};
    // The stale folder cannot be cleared, so no file is written and the status reports a failure,
    // not nothingToWrite.
    EXPECT_EQ (midiexport::writeSeqPatternFile (pattern ({0}, {}, false), 8.0f, "Blocked", 60, &status), juce::File());
    EXPECT_EQ (status, ExportStatus::writeFailed);
    EXPECT_TRUE (blocker.getChildFile ("inside").existsAsFile());
}

} // namespace
} // namespace vesk
