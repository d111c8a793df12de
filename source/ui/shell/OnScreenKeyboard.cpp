#include "ui/shell/OnScreenKeyboard.h"

#include <algorithm>

namespace vesk::ui
{
using Source = EditorNotes::Source;

OnScreenKeyboard::OnScreenKeyboard (EditorNotes& editorNotes, Orientation keyOrientation)
    : juce::MidiKeyboardComponent (editorNotes.state, keyOrientation)
    , notes (editorNotes)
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
        const int key = static_cast<int> (i);
        const bool sounding = notes.noteOf (Source::computerKey, key) >= 0;
        const bool down = isKeyDown (keys[i]);
        if (!down && sounding)
        {
            notes.end (Source::computerKey, key);
            used = true;
        }
        else if (down && !sounding && mayStart)
        {
            const int number = 12 * keyOctave + key;
            if (number > 127)
                continue;
            notes.start (Source::computerKey, key, getMidiChannel(), number, keyVelocity);
            used = true;
        }
    }
    watchHeldKeys();
    return used;
}

void OnScreenKeyboard::watchHeldKeys()
{
    bool anySounding = false;
    for (int key = 0; key < numKeys && !anySounding; ++key)
        anySounding = notes.noteOf (Source::computerKey, key) >= 0;
    if (!anySounding)
        releaseWatch.stopTimer();
    else if (!releaseWatch.isTimerRunning())
        releaseWatch.startTimer (ReleaseWatch::intervalMs);
}

void OnScreenKeyboard::focusLost (FocusChangeType cause)
{
    juce::MidiKeyboardComponent::focusLost (cause);
    notes.endAll();
    watchHeldKeys();
}

// The framework's keyboard plays the mouse's notes itself and cannot tell them from the host's;
// these play them through the editor's notes instead and let the framework only draw.
bool OnScreenKeyboard::mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent& e)
{
    playMouseNote (midiNoteNumber, e);
    return false;
}

bool OnScreenKeyboard::mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent& e)
{
    if (notes.noteOf (Source::mouse, e.source.getIndex()) != midiNoteNumber)
        playMouseNote (midiNoteNumber, e);
    return false;
}

void OnScreenKeyboard::mouseUp (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseUp (e);
    notes.end (Source::mouse, e.source.getIndex());
}

void OnScreenKeyboard::playMouseNote (int midiNoteNumber, const juce::MouseEvent& e)
{
    // Lower on the key plays louder, up to the keys' velocity.
    const auto pressVelocity = getNoteAndVelocityAtPosition (e.position).velocity * keyVelocity;
    notes.start (Source::mouse, e.source.getIndex(), getMidiChannel(), midiNoteNumber, pressVelocity);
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
