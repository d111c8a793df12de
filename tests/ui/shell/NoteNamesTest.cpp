// One name per key: the octave toast, the on-screen keyboard's labels and the manual agree.
#include "ui/FakePlatform.h"
#include "ui/UiTestSupport.h"
#include "ui/overlays/ManualComponent.h"

#include <gtest/gtest.h>

namespace
{
struct NoteNames : testing::Test
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;
};
} // namespace

TEST_F (NoteNames, ToastNamesTheKeyTheKeyboardLabelsTheSame)
{
    auto& e = f.open();
    EXPECT_EQ (e.keyboard.getWhiteNoteText (60), "C4") << "middle C";

    // At every octave the toast names the note of the computer keyboard's lowest key.
    for (const auto code : {'[', '[', '[', ']', ']', ']', ']', ']'})
    {
        e.keyPressed (juce::KeyPress (code));
        const auto lowestKey = (e.kbOctave + 5) * 12; // the key-press base octave
        const auto toastNote = e.kbToast.text.upToFirstOccurrenceOf (" ", false, false);
        EXPECT_EQ (toastNote, e.keyboard.getWhiteNoteText (lowestKey)) << "octave " << e.kbOctave;
    }
}

TEST_F (NoteNames, ManualNamesMiddleCAsTheKeyboardDoes)
{
    juce::String all;
    for (const auto& section : vesk::ManualComponent::sections())
        all << section.body << "\n";
    EXPECT_TRUE (all.contains ("is C4")) << "the manual says which octave name middle C has";
    EXPECT_FALSE (all.contains ("is C3"));
}
