/*
 * Converts CLAP core events into juce::MidiBuffer entries at a sample position. addToMidi checks
 * each event's space, type and size, sends notes and expressions on to addNote and
 * addNoteExpression, and copies raw MIDI and sysex bytes from port 0.
 */
#include "clap/ClapNoteTranslator.h"

#include <cmath>

namespace vesk
{
// Scales by 127, clamps to 0-127 and rounds: 1.0 gives 127, 0.5 gives 63.5 and then 64, and 1.7 or
// -0.2 clamp to 127 and 0.
std::uint8_t ClapNoteTranslator::toMidiByte (double normalised) noexcept
{
    return (std::uint8_t)juce::roundToInt (juce::jlimit (0.0f, 127.0f, (float)normalised * 127.0f));
}

void ClapNoteTranslator::addToMidi (const clap::EventHeader& event, int position, juce::MidiBuffer& midi) noexcept
{
    if (event.spaceId != clap::coreEventSpaceId)
        return;

    switch (event.type)
    {
        case clap::eventNoteOn:
        case clap::eventNoteOff:
        case clap::eventNoteChoke:
            // The size check makes sure the full struct is present before the header is
            // reinterpreted as the larger event.
            if (event.size >= sizeof (clap::EventNote))
                addNote (reinterpret_cast<const clap::EventNote&> (event), position, midi);
            break;

        case clap::eventNoteExpression:
            if (event.size >= sizeof (clap::EventNoteExpression))
                addNoteExpression (reinterpret_cast<const clap::EventNoteExpression&> (event), position, midi);
            break;

        case clap::eventMidi:
            if (event.size >= sizeof (clap::EventMidi))
            {
                const auto& message = reinterpret_cast<const clap::EventMidi&> (event);

                // Only status bytes are accepted, and 0xf0 is left to the sysex event. The length
                // comes from the status byte, for example 3 bytes for 0x90 and 2 for 0xc0.
                if (message.portIndex == 0 && message.data[0] >= 0x80 && message.data[0] != 0xf0)
                    midi.addEvent (message.data, juce::MidiMessage::getMessageLengthFromFirstByte (message.data[0]),
                                   position);
            }
            break;

        case clap::eventMidiSysex:
            if (event.size >= sizeof (clap::EventMidiSysex))
            {
                const auto& sysex = reinterpret_cast<const clap::EventMidiSysex&> (event);

                // A sysex must start with 0xf0, hold more than that one byte and stay under 65536
                // bytes before it is copied.
                if (sysex.portIndex == 0 && sysex.buffer != nullptr && sysex.size > 1 && sysex.size < 65536 &&
                    sysex.buffer[0] == 0xf0)
                    midi.addEvent (sysex.buffer, (int)sysex.size, position);
            }
            break;

        default:
            break;
    }
}

void ClapNoteTranslator::addNote (const clap::EventNote& note, int position, juce::MidiBuffer& midi) noexcept
{
    if (note.portIndex > 0)
        return;

    if (note.header.type == clap::eventNoteOn)
    {
        // A note on must name its key and channel; a velocity that is not a number carries no note.
        if (note.key < 0 || note.key > 127 || note.channel < 0 || note.channel > 15 || !std::isfinite (note.velocity))
            return;

        // CLAP channels 0-15 become JUCE's 1-based channels, so channel 9 is sent as MIDI channel
        // 10.
        midi.addEvent (juce::MidiMessage::noteOn (note.channel + 1, note.key, toMidiByte (note.velocity)), position);
        return;
    }

    // A choke always releases with velocity 0, while a note off keeps its own velocity when that
    // value is finite.
    const auto velocity = note.header.type == clap::eventNoteOff && std::isfinite (note.velocity)
                              ? toMidiByte (note.velocity)
                              : (std::uint8_t)0;

    if (note.key > 127 || note.channel > 15)
        return;

    // Key and channel -1 are wildcards: a wildcard channel reaches all sixteen, a wildcard key
    // releases every note of the channel.
    const int firstChannel = note.channel >= 0 ? note.channel : 0;
    const int lastChannel = note.channel >= 0 ? note.channel : 15;

    // For example, key 60 on channel -1 adds sixteen note-offs for key 60, one per MIDI channel.
    // Any negative key on channel 3 adds a single all-notes-off on MIDI channel 4.
    for (int ch = firstChannel; ch <= lastChannel; ++ch)
    {
        if (note.key >= 0)
            midi.addEvent (juce::MidiMessage::noteOff (ch + 1, note.key, velocity), position);
        else
            midi.addEvent (juce::MidiMessage::allNotesOff (ch + 1), position);
    }
}

void ClapNoteTranslator::addNoteExpression (const clap::EventNoteExpression& expression, int position,
                                            juce::MidiBuffer& midi) noexcept
{
    if (expression.portIndex > 0 || expression.channel < 0 || expression.channel > 15 ||
        !std::isfinite (expression.value))
        return;

    // Only pressure and brightness are sent; other expression ids add nothing. The channel is
    // shifted to JUCE's 1-based numbering.
    const int channel = expression.channel + 1;

    // Per-note pressure and brightness travel as their MPE messages on the note's channel.
    if (expression.expressionId == clap::noteExpressionPressure)
        midi.addEvent (juce::MidiMessage::channelPressureChange (channel, toMidiByte (expression.value)), position);
    else if (expression.expressionId == clap::noteExpressionBrightness)
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, toMidiByte (expression.value)), position);
}
} // namespace vesk
