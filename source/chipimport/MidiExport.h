#pragma once

#include "chipimport/ExportFiles.h"
#include "processor/StepSequenceData.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vesk::midiexport
{

/** The pattern of one channel's macro as note events on MIDI channel 1, in ticks at 960 a quarter note:
    one sixteenth-note step per pitch-lane entry, velocities from the volume lane (0 = rest). */
juce::MidiMessageSequence buildSeqPattern (const StepSequenceData& seq, int baseNote);

/** Writes the pattern as a one-track type-1 MIDI file at the tempo of `rate` steps a second into the
    private export folder. Returns the file, or an empty File when none was written; `status`, when given,
    says whether there was nothing to write or the write failed. */
juce::File writeSeqPatternFile (const StepSequenceData& seq, float rate, const juce::String& name, int baseNote,
                                ExportStatus* status = nullptr);

/** The file that writeSeqPatternFile writes for `name`, whether or not it could be written. */
juce::File seqPatternFilePath (const juce::String& name);

} // namespace vesk::midiexport
