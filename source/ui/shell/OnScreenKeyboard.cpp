#include "ui/shell/OnScreenKeyboard.h"

#include <algorithm>

namespace vesk::ui
{
OnScreenKeyboard::OnScreenKeyboard (juce::MidiKeyboardState& keyboardState, Orientation keyOrientation)
    : juce::MidiKeyboardComponent (keyboardState, keyOrientation)
    , noteState (keyboardState)
{
    // The computer keys are played here, not by the framework's keyboard, which can only play
    // and end notes together and ends a held note at the octave it has when the key comes up.
    clearKeyMappings();
    const char* layout = "awsedftgyhujkolp;";
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = juce::KeyPress (layout[i], juce::ModifierKeys(), 0);
}

void OnScreenKeyboard::setComputerKeyOctave (int octave)
{
    keyOctave = juce::jlimit (0, 10, octave);
}

void OnScreenKeyboard::setNoteVelocity (float newVelocity)
{
    keyVelocity = newVelocity;
    setVelocity (newVelocity, true);
}

bool OnScreenKeyboard::keyPressed (const juce::KeyPress& key)
{
    return std::find (keys.begin(), keys.end(), key) != keys.end();
}

bool OnScreenKeyboard::keyStateChanged (bool)
{
    return updateNotes (true);
}

bool OnScreenKeyboard::endNotesOfReleasedKeys()
{
    return updateNotes (false);
}

bool OnScreenKeyboard::updateNotes (bool mayStart)
{
    bool used = false;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        auto& note = held[i];
        const bool down = isKeyDown (keys[i]);
        if (!down && note.note >= 0)
        {
            noteState.noteOff (note.channel, note.note, 0.0f);
            note = {};
            used = true;
        }
        else if (down && note.note < 0 && mayStart)
        {
            const int number = 12 * keyOctave + static_cast<int> (i);
            if (number > 127)
                continue;
            note = {number, getMidiChannel()};
            noteState.noteOn (note.channel, note.note, keyVelocity);
            used = true;
        }
    }
    return used;
}

void OnScreenKeyboard::endAllKeyNotes()
{
    for (auto& note : held)
    {
        if (note.note >= 0)
            noteState.noteOff (note.channel, note.note, 0.0f);
        note = {};
    }
}

void OnScreenKeyboard::focusLost (FocusChangeType cause)
{
    juce::MidiKeyboardComponent::focusLost (cause);
    endAllKeyNotes();
}

void OnScreenKeyboard::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                      juce::Colour noteFillColour)
{
    auto c = noteFillColour;
    if (isDown)
        c = c.overlaidWith (findColour (keyDownOverlayColourId));
    if (isOver)
        c = c.overlaidWith (findColour (mouseOverKeyOverlayColourId));
    g.setColour (c);
    g.fillRect (area);
}
} // namespace vesk::ui
