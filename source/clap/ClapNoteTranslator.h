#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "clap/ClapAbi.h"

namespace vesk
{
// Turns a host's note, note-expression and MIDI events into the MIDI messages the processor
// plays. Channels 0-15 become MIDI channels 1-16, so the routing modes and MPE see them as sent.
class ClapNoteTranslator
{
public:
    // Adds the MIDI form of one event at samplePosition; events of other kinds add nothing.
    static void addToMidi (const clap::EventHeader& event, int samplePosition, juce::MidiBuffer& midi) noexcept;

    // A 0-1 value as a MIDI data byte, rounded in single precision as the VST3 wrapper does
    // for velocities.
    static std::uint8_t toMidiByte (double normalised) noexcept;

private:
    static void addNote (const clap::EventNote&, int samplePosition, juce::MidiBuffer&) noexcept;
    static void addNoteExpression (const clap::EventNoteExpression&, int samplePosition, juce::MidiBuffer&) noexcept;
};
} // namespace vesk
