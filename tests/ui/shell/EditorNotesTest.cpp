// The notes the editor starts: a note a computer key and the mouse both hold sounds until the last
// of them lets go, and none outlives the editor's notes, while a note the host plays sounds on.
#include "ui/shell/EditorNotes.h"

#include <gtest/gtest.h>

using Source = vesk::ui::EditorNotes::Source;

TEST (EditorNotes, ASharedNoteEndsWithItsLastHolderAndNoneOutlivesTheEditor)
{
    juce::MidiKeyboardState state;
    state.noteOn (2, 67, 0.8f); // the host's
    {
        vesk::ui::EditorNotes notes (state);
        notes.start (Source::computerKey, 0, 1, 60, 0.8f);
        notes.start (Source::mouse, 0, 1, 60, 0.5f);
        notes.end (Source::computerKey, 0);
        EXPECT_TRUE (state.isNoteOn (1, 60)) << "the mouse still holds it";
        notes.end (Source::mouse, 0);
        EXPECT_FALSE (state.isNoteOn (1, 60));

        notes.start (Source::computerKey, 3, 1, 63, 0.8f);
        notes.start (Source::mouse, 1, 4, 72, 0.8f);
    }
    EXPECT_FALSE (state.isNoteOn (1, 63)) << "a key's note outlived the editor";
    EXPECT_FALSE (state.isNoteOn (4, 72)) << "a mouse note outlived the editor";
    EXPECT_TRUE (state.isNoteOn (2, 67)) << "the host's note ended with the editor";
}
