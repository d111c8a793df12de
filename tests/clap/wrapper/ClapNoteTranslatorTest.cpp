/*
 * Tests ClapNoteTranslator::addToMidi, which turns one CLAP event header into zero or more juce
 * MIDI messages at a given sample position. note builds a note event of any type with a full-size
 * core-space header, and translate runs one event into an empty buffer and collects its messages
 * in buffer order. The cases cover velocity scaling, 0-based CLAP channels becoming 1-based MIDI
 * channels, wildcard keys and channels, events that must be dropped, and raw MIDI, SysEx and note
 * expressions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clap/ClapNoteTranslator.h"

using namespace vesk;

namespace
{
clap::EventNote note (std::uint16_t type, int channel, int key, double velocity, int port = 0)
{
    clap::EventNote n{};
    // The header fields are size, time, space id, type and flags; the size covers the whole note
    // struct, which the truncated case below relies on.
    n.header = {sizeof (n), 0, clap::coreEventSpaceId, type, 0};
    n.noteId = -1;
    n.portIndex = (std::int16_t)port;
    n.channel = (std::int16_t)channel;
    n.key = (std::int16_t)key;
    n.velocity = velocity;
    return n;
}

std::vector<juce::MidiMessage> translate (const clap::EventHeader& event, int position = 0)
{
    juce::MidiBuffer midi;
    ClapNoteTranslator::addToMidi (event, position, midi);
    std::vector<juce::MidiMessage> messages;
    // Messages come out in buffer order, which is by sample position.
    for (const auto meta : midi)
        messages.push_back (meta.getMessage());
    return messages;
}
} // namespace

TEST (ClapNoteTranslator, VelocityRoundsLikeTheVst3Wrapper)
{
    // The expected bytes are velocity times 127, rounded to nearest and clamped to 0..127: 0.8
    // gives 101.6, so 102; 0.0039 gives 0.495, so 0, while 0.0040 gives 0.508, so 1; 1.5 and -0.2
    // clamp to 127 and 0.
    const struct
    {
        double velocity;
        int expected;
    } cases[] = {
        {0.0, 0},    {1.0, 127},  {0.5, 64},  {0.8, 102}, {1.0 / 127.0, 1},
        {0.0039, 0}, {0.0040, 1}, {1.5, 127}, {-0.2, 0},  {126.5 / 127.0, 126},
    };

    for (const auto& c : cases)
    {
        const auto on = note (clap::eventNoteOn, 0, 60, c.velocity);
        const auto messages = translate (on.header);
        ASSERT_EQ (messages.size(), 1u) << c.velocity;
        // Byte 2 of a note-on is its velocity, after the status byte and the key.
        EXPECT_EQ (messages[0].getRawData()[2], c.expected) << c.velocity;
    }
}

TEST (ClapNoteTranslator, NotesKeepTheirChannelKeyAndPosition)
{
    // CLAP channels count from 0 and juce channels from 1, so 9 is expected as 10 and 15 as 16.
    const auto on = note (clap::eventNoteOn, 9, 36, 1.0);
    juce::MidiBuffer midi;
    ClapNoteTranslator::addToMidi (on.header, 17, midi);
    const auto off = note (clap::eventNoteOff, 15, 127, 0.25);
    // A note-off keeps its velocity: 0.25 times 127 is 31.75, which rounds to 32.
    ClapNoteTranslator::addToMidi (off.header, 99, midi);

    // Each message is paired with its sample position, so the positions given to addToMidi, 17 and
    // 99, can be checked.
    std::vector<std::pair<juce::MidiMessage, int>> got;
    for (const auto meta : midi)
        got.emplace_back (meta.getMessage(), meta.samplePosition);

    ASSERT_EQ (got.size(), 2u);
    EXPECT_TRUE (got[0].first.isNoteOn());
    EXPECT_EQ (got[0].first.getChannel(), 10);
    EXPECT_EQ (got[0].first.getNoteNumber(), 36);
    EXPECT_EQ (got[0].second, 17);
    EXPECT_TRUE (got[1].first.isNoteOff());
    EXPECT_EQ (got[1].first.getChannel(), 16);
    EXPECT_EQ (got[1].first.getNoteNumber(), 127);
    EXPECT_EQ (got[1].first.getVelocity(), 32);
    EXPECT_EQ (got[1].second, 99);
}

TEST (ClapNoteTranslator, WildcardsAndChokesReleaseWhatTheyMatch)
{
    // Choke of one key on one channel: a silent note off.
    auto messages = translate (note (clap::eventNoteChoke, 2, 64, 0.9).header);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].isNoteOff());
    EXPECT_EQ (messages[0].getChannel(), 3);
    EXPECT_EQ (messages[0].getVelocity(), 0);

    // Any key on one channel: all notes off there.
    messages = translate (note (clap::eventNoteChoke, 4, -1, 0.0).header);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].isAllNotesOff());
    EXPECT_EQ (messages[0].getChannel(), 5);

    // One key on any channel, and everything everywhere.
    messages = translate (note (clap::eventNoteOff, -1, 60, 0.0).header);
    // One key on any channel expands to one note-off for each of the 16 MIDI channels, the last on
    // channel 16.
    ASSERT_EQ (messages.size(), 16u);
    EXPECT_EQ (messages[15].getChannel(), 16);
    messages = translate (note (clap::eventNoteChoke, -1, -1, 0.0).header);
    ASSERT_EQ (messages.size(), 16u);
    EXPECT_TRUE (messages[0].isAllNotesOff());
}

TEST (ClapNoteTranslator, EventsAHostGotWrongAddNothing)
{
    // Wildcard channel or key is refused for note-ons; channel 16 and keys 128 and 300 are out of
    // range; a NaN velocity, a port other than 0 and a note-end event are dropped as well.
    const clap::EventNote bad[] = {
        note (clap::eventNoteOn, -1, 60, 1.0),  note (clap::eventNoteOn, 0, -1, 1.0),
        note (clap::eventNoteOn, 16, 60, 1.0),  note (clap::eventNoteOn, 0, 128, 1.0),
        note (clap::eventNoteOn, 0, 60, NAN),   note (clap::eventNoteOn, 0, 60, 1.0, 1),
        note (clap::eventNoteOff, 0, 300, 0.0), note (clap::eventNoteEnd, 0, 60, 0.0),
    };

    for (const auto& n : bad)
        EXPECT_TRUE (translate (n.header).empty()) << n.header.type << " " << n.channel << " " << n.key;

    auto truncated = note (clap::eventNoteOn, 0, 60, 1.0);
    // A header that claims only its own size is too short for a note event, so nothing past it may
    // be read.
    truncated.header.size = sizeof (clap::EventHeader);
    EXPECT_TRUE (translate (truncated.header).empty());

    auto foreign = note (clap::eventNoteOn, 0, 60, 1.0);
    // An event in another space is ignored even with a valid note body.
    foreign.header.spaceId = 7;
    EXPECT_TRUE (translate (foreign.header).empty());
}

TEST (ClapNoteTranslator, MidiAndExpressionsPassAsMidi)
{
    clap::EventMidi midi{};
    midi.header = {sizeof (midi), 0, clap::coreEventSpaceId, clap::eventMidi, 0};
    midi.data[0] = 0xe3; // pitch wheel, channel 4
    midi.data[1] = 0x00;
    midi.data[2] = 0x60;
    auto messages = translate (midi.header);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].isPitchWheel());
    EXPECT_EQ (messages[0].getChannel(), 4);

    midi.data[0] = 0x40; // no status byte
    EXPECT_TRUE (translate (midi.header).empty());

    const std::uint8_t sysexBytes[] = {0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7};
    clap::EventMidiSysex sysex{};
    sysex.header = {sizeof (sysex), 0, clap::coreEventSpaceId, clap::eventMidiSysex, 0};
    sysex.buffer = sysexBytes;
    sysex.size = sizeof (sysexBytes);
    messages = translate (sysex.header);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].isSysEx());
    // A SysEx without a buffer adds nothing.
    sysex.buffer = nullptr;
    EXPECT_TRUE (translate (sysex.header).empty());

    clap::EventNoteExpression expression{};
    expression.header = {sizeof (expression), 0, clap::coreEventSpaceId, clap::eventNoteExpression, 0};
    expression.noteId = -1;
    expression.channel = 1;
    expression.key = 60;
    expression.expressionId = clap::noteExpressionPressure;
    expression.value = 1.0;
    // Pressure becomes channel pressure on the expression's channel, 1 as 2, with 1.0 scaled to
    // 127.
    messages = translate (expression.header);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].isChannelPressure());
    EXPECT_EQ (messages[0].getChannelPressureValue(), 127);
    EXPECT_EQ (messages[0].getChannel(), 2);

    expression.expressionId = clap::noteExpressionBrightness;
    expression.value = 0.5;
    // Brightness becomes controller 74, with 0.5 scaled to 63.5 and rounded to 64.
    messages = translate (expression.header);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].isControllerOfType (74));
    EXPECT_EQ (messages[0].getControllerValue(), 64);

    // A channel of -1 makes the expression add nothing, unlike the wildcard note-offs above.
    expression.channel = -1;
    EXPECT_TRUE (translate (expression.header).empty());
}
