// The computer keys of the on-screen keyboard: each key ends the note it started, on that note and
// channel, and a key held while the keys start no notes (the typing is text) still ends its note.
#include "ui/shell/OnScreenKeyboard.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct ComputerKeys : testing::Test
{
    ComputerKeys()
    {
        keyboard.isKeyDown = [this] (const juce::KeyPress& key) { return held.count (key.getKeyCode()) > 0; };
        keyboard.setComputerKeyOctave (5);
    }

    // A key goes down or up, and the keyboard hears of it as the editor passes it on.
    void press (char key, bool typing = false)
    {
        held.insert (key);
        typing ? keyboard.endNotesOfReleasedKeys() : keyboard.keyStateChanged (true);
    }
    void release (char key, bool typing = false)
    {
        held.erase (key);
        typing ? keyboard.endNotesOfReleasedKeys() : keyboard.keyStateChanged (false);
    }

    bool sounding (int channel, int note) const { return state.isNoteOn (channel, note); }

    juce::MidiKeyboardState state;
    vesk::ui::EditorNotes notes{state};
    vesk::ui::OnScreenKeyboard keyboard{notes, juce::MidiKeyboardComponent::horizontalKeyboard};
    std::set<int> held;
};
} // namespace

TEST_F (ComputerKeys, EachKeyPlaysTheFrameworksLayoutFromItsOctave)
{
    const std::pair<char, int> layout[] = {{'a', 60}, {'w', 61}, {'g', 67}, {'k', 72}, {';', 76}};
    for (const auto& [key, note] : layout)
    {
        EXPECT_TRUE (keyboard.keyPressed (juce::KeyPress (key))) << key;
        press (key);
        EXPECT_TRUE (sounding (1, note)) << key;
        release (key);
        EXPECT_FALSE (sounding (1, note)) << key;
    }
    EXPECT_FALSE (keyboard.keyPressed (juce::KeyPress ('m'))) << "M is no note key";
    keyboard.setComputerKeyOctave (2);
    press ('a');
    EXPECT_TRUE (sounding (1, 24));
}

TEST_F (ComputerKeys, AKeyEndsItsOwnNoteAfterTheOctaveOrChannelChanged)
{
    press ('a');
    keyboard.setComputerKeyOctave (6);
    keyboard.setMidiChannel (3);
    release ('a');
    EXPECT_FALSE (sounding (1, 60)) << "the note the key started";
    EXPECT_FALSE (sounding (3, 72));

    press ('a');
    EXPECT_TRUE (sounding (3, 72)) << "from the new octave, on the new channel";
}

TEST_F (ComputerKeys, WhileTypingKeysStartNothingAndHeldOnesStillEnd)
{
    press ('a');
    press ('g', true);
    EXPECT_FALSE (sounding (1, 67)) << "a letter typed started a note";
    release ('a', true);
    EXPECT_FALSE (sounding (1, 60)) << "the key held from before left its note sounding";
    release ('g', true);
    press ('s', true);
    release ('s', true);
    EXPECT_FALSE (sounding (1, 62));
}

TEST_F (ComputerKeys, LosingTheFocusEndsTheKeysNotes)
{
    press ('a');
    press ('e');
    keyboard.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (sounding (1, 60));
    EXPECT_FALSE (sounding (1, 63));
}

// The release went to a window of the editor's own (an open menu), which passed it on to no one:
// the note still ends, and a key still held keeps its own.
TEST_F (ComputerKeys, AKeyLetGoUnheardEndsItsNote)
{
    press ('a');
    press ('e');
    held.erase ('a');
    EXPECT_TRUE (uitest::pumpUntil ([this] { return !sounding (1, 60); })) << "the note of the key let go sounds on";
    EXPECT_TRUE (sounding (1, 63)) << "the note of the key still held ended";
    held.erase ('e');
    EXPECT_TRUE (uitest::pumpUntil ([this] { return !sounding (1, 63); }));
}
