#pragma once

#include "ui/shell/EditorNotes.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <functional>

namespace vesk::ui
{
// The editor's on-screen keyboard: the framework's keyboard with black keys filled whole in their
// own colour (the framework lightens most of each black key), played from the computer keyboard
// with the framework's key layout (A plays C, W C#, S D, ... up to ; for E an octave higher).
// Each computer key ends the note it started, on the note and channel it started it on, also
// after the octave or the channel changed, and also while keys start no new notes. The mouse plays
// the key it holds down, each mouse or touch source its own. Every note goes through the editor's
// notes, which know what started it.
class OnScreenKeyboard : public juce::MidiKeyboardComponent
{
public:
    OnScreenKeyboard (EditorNotes& editorNotes, Orientation keyOrientation);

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

    // Ends the notes the keys and the mouse hold.
    void focusLost (FocusChangeType) override;

    bool mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent&) override;
    bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

    // Whether a computer key is held down now; the X server's key state unless a test sets it.
    std::function<bool (const juce::KeyPress&)> isKeyDown = [] (const juce::KeyPress& key)
    { return key.isCurrentlyDown(); };

private:
    static constexpr int numKeys = 17;

    // A key let go while a window of the editor's own has the keys (an open menu takes the release
    // and passes it on to no one) would leave its note sounding: while a key's note sounds, the
    // keys are looked at now and then, and each that came up ends its note.
    struct ReleaseWatch : juce::Timer
    {
        static constexpr int intervalMs = 20;

        explicit ReleaseWatch (OnScreenKeyboard& k)
            : keyboard (k)
        {
        }
        void timerCallback() override { keyboard.endNotesOfReleasedKeys(); }

        OnScreenKeyboard& keyboard;
    };

    bool updateNotes (bool mayStart);
    void watchHeldKeys();
    void playMouseNote (int midiNoteNumber, const juce::MouseEvent&);

    EditorNotes& notes;
    std::array<juce::KeyPress, numKeys> keys;
    int keyOctave = 5;
    float keyVelocity = 0.8f;
    ReleaseWatch releaseWatch{*this};
};
} // namespace vesk::ui
