#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <functional>

namespace vesk::ui
{
// The editor's on-screen keyboard: the framework's keyboard with black keys filled whole in their
// own colour (the framework lightens most of each black key), played from the computer keyboard
// with the framework's key layout (A plays C, W C#, S D, ... up to ; for E an octave higher).
// Each computer key ends the note it started, on the note and channel it started it on, also
// after the octave or the channel changed, and also while keys start no new notes.
class OnScreenKeyboard : public juce::MidiKeyboardComponent
{
public:
    OnScreenKeyboard (juce::MidiKeyboardState& keyboardState, Orientation keyOrientation);

    // The octave whose C the computer key A plays (5 plays note 60).
    void setComputerKeyOctave (int octave);
    int getComputerKeyOctave() const { return keyOctave; }

    // The velocity of the notes the computer keys play, and the most a mouse press plays (by how
    // far down the key it lands).
    void setNoteVelocity (float newVelocity);

    // Whether the key press is one of the computer keys that play notes.
    bool keyPressed (const juce::KeyPress&) override;

    // Starts the note of each computer key that went down and ends the note of each that came up.
    bool keyStateChanged (bool isKeyDown) override;

    // Ends the note of each computer key that came up, and starts none: for while the typing
    // belongs to a text field, an overlay or a dialog. True when a note ended.
    bool endNotesOfReleasedKeys();

    void focusLost (FocusChangeType) override;

    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

    // Whether a computer key is held down now; the X server's key state unless a test sets it.
    std::function<bool (const juce::KeyPress&)> isKeyDown = [] (const juce::KeyPress& key)
    { return key.isCurrentlyDown(); };

private:
    static constexpr int numKeys = 17;

    struct HeldNote
    {
        int note = -1; // -1: the key plays nothing now
        int channel = 0;
    };

    bool updateNotes (bool mayStart);
    void endAllKeyNotes();

    juce::MidiKeyboardState& noteState;
    std::array<juce::KeyPress, numKeys> keys;
    std::array<HeldNote, numKeys> held;
    int keyOctave = 5;
    float keyVelocity = 0.8f;
};
} // namespace vesk::ui
