/*
 * Turns one channel's step-sequence macro into a MIDI file. buildSeqPattern lays one note per
 * pitch-lane step, 240 ticks apart (a sixteenth note at 960 ticks a quarter), takes velocities
 * from the volume lane and skips silent steps. writeSeqPatternFile adds a tempo event derived from
 * the step rate, writes one track through freshExportFile and openExportStream, and reports the
 * outcome through the optional status. seqPatternFilePath names the same target for messages.
 */
#include "chipimport/MidiExport.h"

#include <cmath>

namespace vesk::midiexport
{
namespace
{
constexpr int ticksPerQuarterNote = 960;
constexpr int ticksPerStep = 240;
constexpr int gateTicks = 216;
constexpr int midiChannel = 1;
constexpr const char* defaultName = "Brennik Pattern";
constexpr const char* extension = ".mid";

int tempoMicroseconds (float rate)
{
    // Four steps make a quarter note, so bpm is rate * 60 / 4: a rate of 60 steps a second gives
    // 900 bpm and 66,667 microseconds a quarter.
    const double bpm = (double)rate * 15.0;
    if (!(bpm >= 10.0)) // also catches NaN
        return 6000000;
    // Above 999 bpm the tempo is held at about 999 bpm; below 10 bpm it falls back to 10 bpm
    // (6,000,000 microseconds).
    if (bpm > 999.0)
        return 60060;
    return (int)std::nearbyint (60000000.0 / bpm);
}
} // namespace

juce::MidiMessageSequence buildSeqPattern (const StepSequenceData& seq, int baseNote)
{
    juce::MidiMessageSequence pattern;
    const int steps = juce::jmin (seq.numPitch, StepSequenceData::maxSteps);
    const int volSteps = juce::jmin (seq.numVol, StepSequenceData::maxSteps);

    for (int j = 0; j < steps; ++j)
    {
        int velocity = 127;
        if (volSteps > 0)
        {
            // A looping volume lane wraps around, and a non-looping one holds its last entry. With
            // 3 entries at step 4, the loop reads entry 1 and the hold reads entry 2.
            const int volume = seq.vol[(size_t)(seq.volLoop ? j % volSteps : juce::jmin (j, volSteps - 1))];
            if (volume <= 0)
                continue;
            // Maps volume 1 to velocity 15 and volume 15 to 127; anything larger is capped at 127.
            velocity = (int)juce::jmin ((juce::int64)127, (juce::int64)volume * 8 + 7);
        }

        const auto note =
            (int)juce::jlimit ((juce::int64)0, (juce::int64)127, (juce::int64)baseNote + seq.pitch[(size_t)j]);
        const double start = (double)(ticksPerStep * j);
        pattern.addEvent (juce::MidiMessage::noteOn (midiChannel, note, (juce::uint8)velocity), start);
        // The note ends 216 of its 240 ticks in, so each note is off before the next step's
        // note-on, even on the same pitch.
        pattern.addEvent (juce::MidiMessage::noteOff (midiChannel, note, (juce::uint8)0), start + gateTicks);
    }

    pattern.updateMatchedPairs();
    return pattern;
}

juce::File writeSeqPatternFile (const StepSequenceData& seq, float rate, const juce::String& name, int baseNote,
                                ExportStatus* status)
{
    auto report = [status] (ExportStatus s, juce::File file = {})
    {
        if (status != nullptr)
            *status = s;
        return file;
    };

    auto pattern = buildSeqPattern (seq, baseNote);
    // This is checked before the tempo event goes in, which would otherwise make the sequence
    // non-empty. It is empty when the pitch lane is empty or every step is silent.
    if (pattern.getNumEvents() == 0)
        return report (ExportStatus::nothingToWrite);

    auto tempo = juce::MidiMessage::tempoMetaEvent (tempoMicroseconds (rate));
    tempo.setTimeStamp (0.0);
    pattern.addEvent (tempo);
    pattern.sort();

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (ticksPerQuarterNote);
    midiFile.addTrack (pattern);

    const auto file = freshExportFile (name, defaultName, extension);
    if (file == juce::File())
        return report (ExportStatus::writeFailed);

    auto stream = openExportStream (file, 16384);
    if (stream == nullptr || !midiFile.writeTo (*stream, 1))
        return report (ExportStatus::writeFailed);

    // Flushed before the status is read, so a failure while writing out the buffered tail is also
    // reported.
    stream->flush();
    if (!stream->getStatus().wasOk())
        return report (ExportStatus::writeFailed);

    return report (ExportStatus::written, file);
}

juce::File seqPatternFilePath (const juce::String& name)
{
    return exportFilePath (name, defaultName, extension);
}

} // namespace vesk::midiexport
