// The editor's computer-keyboard shortcuts and the octave and velocity toast.
#include "ui/FakePlatform.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

using uitest::EditorFixture;
using vesk::ui::KeyShortcuts;

namespace
{
// Modifier flags, combined with | when passed to key().
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

juce::KeyPress key (int code, int modifiers = 0)
{
    // The text character is left at 0, so shortcuts have to match on key code and modifiers alone.
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0);
}

struct Shortcuts : testing::Test
{
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    EditorFixture f;
    BrennikEditor* e = nullptr;

    // Each test opens its own editor; e points into the fixture and stays valid while it is open.
    void SetUp() override { e = &f.open(); }

    bool press (int code, int modifiers = 0) { return e->keyPressed (key (code, modifiers)); }
    // value reads the normalised 0 to 1 value, and set changes it the way a host would be told of
    // a change.
    float value (const char* id) { return f.processor.apvts.getParameter (id)->getValue(); }
    void set (const char* id, float v) { f.processor.apvts.getParameter (id)->setValueNotifyingHost (v); }
};
} // namespace

TEST_F (Shortcuts, OctaveKeysFollowTheTableAndStopAtTheEnds)
{
    struct Row
    {
        int octave, low, high;
        const char* note;
    };
    // Each step moves the keyboard's range by 12 keys and keeps it 60 keys wide. The toast's note
    // name rises with the octave, from C1 at -3 to C6 at 2, and octave 0 shows keys 36 to 96.
    const Row rows[] = {{-3, 0, 60, "C1"}, {-2, 12, 72, "C2"}, {-1, 24, 84, "C3"},
                        {0, 36, 96, "C4"}, {1, 48, 108, "C5"}, {2, 60, 120, "C6"}};
    auto expectRow = [this] (const Row& row)
    {
        EXPECT_EQ (e->kbOctave, row.octave);
        EXPECT_EQ (e->keyboard.getRangeStart(), row.low) << "octave " << row.octave;
        EXPECT_EQ (e->keyboard.getRangeEnd(), row.high) << "octave " << row.octave;
        // The note name comes first in the toast, followed by two spaces and then the velocity.
        EXPECT_TRUE (e->kbToast.text.startsWith (juce::String (row.note) + "  ")) << e->kbToast.text;
    };

    EXPECT_FALSE (e->kbToast.isVisible()) << "hidden until the first octave or velocity key";
    // Starting from octave 0, three presses of '[' walk down through -1, -2 and -3, checked
    // against rows 2, 1 and 0.
    for (int i = 2; i >= 0; --i)
    {
        EXPECT_TRUE (press ('['));
        expectRow (rows[i]);
    }
    // Hiding the toast first shows that a press at the end changes nothing and brings no toast
    // back, though the key is still reported as handled.
    e->kbToast.setVisible (false);
    EXPECT_TRUE (press ('[')) << "handled at the bottom end";
    EXPECT_EQ (e->kbOctave, -3);
    EXPECT_FALSE (e->kbToast.isVisible()) << "no change, no toast";

    // From -3, five presses of ']' go up through rows 1 to 5, ending at octave 2.
    for (int i = 1; i < 6; ++i)
    {
        EXPECT_TRUE (press (']'));
        expectRow (rows[i]);
    }
    e->kbToast.setVisible (false);
    EXPECT_TRUE (press (']'));
    EXPECT_EQ (e->kbOctave, 2);
    EXPECT_FALSE (e->kbToast.isVisible());
}

TEST_F (Shortcuts, VelocityStepsByTenPercentWithinItsRange)
{
    press ('=');
    // One press of '=' shows 90%, so the velocity starts at 80% and moves in steps of 10%; the
    // toast is fully opaque at once.
    EXPECT_EQ (e->kbToast.text, juce::String (juce::CharPointer_UTF8 ("C4  \xc2\xb7  90%")));
    EXPECT_TRUE (e->kbToast.isVisible());
    EXPECT_FLOAT_EQ (e->kbToast.getAlpha(), 1.0f);
    press ('=');
    EXPECT_TRUE (e->kbToast.text.endsWith ("  100%"));
    press ('=');
    // At 100% a further '=' stays there.
    EXPECT_TRUE (e->kbToast.text.endsWith ("  100%"));
    EXPECT_LE (e->kbVelocity, 1.0f);

    // Nine presses of '-' from 100% give 90% down to 10%; a tenth stays at 10%, so the velocity
    // never reaches 0.
    for (int percent = 90; percent >= 10; percent -= 10)
    {
        press ('-');
        EXPECT_TRUE (e->kbToast.text.endsWith ("  " + juce::String (percent) + "%")) << e->kbToast.text;
    }
    press ('-');
    EXPECT_TRUE (e->kbToast.text.endsWith ("  10%"));
    EXPECT_NEAR (e->kbVelocity, 0.1f, 1e-6f);
}

TEST_F (Shortcuts, TabCyclesTheChannelsAndTheirMidiChannels)
{
    struct Case
    {
        bool vrc6;
        int from;
        bool backwards;
        int to, midi;
    };
    // Each case gives whether the VRC6 strips are shown, the focused channel before Tab (-1 for
    // none), the direction, and the focus and keyboard MIDI channel expected afterwards. Without
    // VRC6 the focus cycles 0 to 4, wrapping both ways; with VRC6 it runs up to 7. Focus 3 plays
    // on MIDI 10, focus 0 on 1 and focus 4 on 4. The last case starts on 6 with the VRC6 strips
    // hidden and goes forward to 0.
    const Case cases[] = {
        {false, -1, false, 0, 1}, {false, 2, false, 3, 10}, {false, 4, false, 0, 1}, {false, -1, true, 4, 4},
        {false, 0, true, 4, 4},   {false, 3, true, 2, 3},   {true, -1, true, 7, 7},  {true, 4, false, 5, 5},
        {true, 7, false, 0, 1},   {false, 6, false, 0, 1}, // a VRC6 channel focused before the strips were hidden
    };
    for (const auto& c : cases)
    {
        e->channelStrips.setVrc6Visible (c.vrc6);
        e->channelStrips.focusedChannel = c.from;
        EXPECT_TRUE (press (juce::KeyPress::tabKey, c.backwards ? shift : 0));
        EXPECT_EQ (e->channelStrips.focusedChannel, c.to) << "from " << c.from << (c.backwards ? " back" : "");
        EXPECT_EQ (e->keyboard.getMidiChannel(), c.midi) << "from " << c.from;
    }
}

TEST (ShortcutKeys, HandledKeysAndKeysPassedToTheKeyboard)
{
    using A = KeyShortcuts::Action;
    struct Case
    {
        juce::KeyPress key;
        std::optional<A> action;
    };
    // Digits 1 to 7 toggle their channel with any modifiers, 8 toggles the VRC6 mix and 9 matches
    // nothing. Letters act only with Ctrl, and Shift tells S and M apart: Ctrl+S saves,
    // Ctrl+Shift+S solos, and Ctrl+M alone matches nothing. The arrows step presets only when no
    // modifier is held.
    const Case cases[] = {
        {key ('1'), A::toggleChannel},
        {key ('1', ctrl), A::toggleChannel},
        {key ('5', ctrl | shift | alt), A::toggleChannel},
        {key ('8'), A::toggleVrc6Mix},
        {key ('v', ctrl), A::toggleVrc6},
        {key ('V', ctrl | shift), A::toggleVrc6},
        {key ('f', ctrl), A::fullScreen},
        {key (juce::KeyPress::leftKey), A::previousPreset},
        {key (juce::KeyPress::rightKey), A::nextPreset},
        {key ('s', ctrl), A::save},
        {key ('S', ctrl | shift), A::solo},
        {key ('m', ctrl | shift), A::mute},
        {key (juce::KeyPress::escapeKey, ctrl), A::unsoloAll},
        {key (juce::KeyPress::spaceKey, shift), A::allNotesOff},
        {key ('\\'), A::toggleHold},
        {key ('9'), std::nullopt},
        {key ('s'), std::nullopt},
        {key ('S', shift), std::nullopt},
        {key ('m'), std::nullopt},
        {key ('m', ctrl), std::nullopt},
        {key ('v'), std::nullopt},
        {key ('f'), std::nullopt},
        {key (juce::KeyPress::leftKey, shift), std::nullopt},
        {key (juce::KeyPress::rightKey, ctrl), std::nullopt},
        {key (juce::KeyPress::leftKey, alt), std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto command = KeyShortcuts::match (c.key);
        // Match and expectation must agree on whether the key is handled at all; the action is
        // compared only when both exist.
        EXPECT_EQ (command.has_value(), c.action.has_value()) << c.key.getTextDescription();
        if (command && c.action)
        {
            EXPECT_EQ (command->action, *c.action) << c.key.getTextDescription();
        }
    }
    // The digit's index counts from 0: '3' gives 2 and '7' gives 6.
    EXPECT_EQ (KeyShortcuts::match (key ('3', ctrl))->index, 2);
    EXPECT_EQ (KeyShortcuts::match (key ('7'))->index, 6);
}

TEST_F (Shortcuts, UnhandledKeysGetTheKeyboardsAnswer)
{
    // For keys no shortcut claims, the editor returns the on-screen keyboard's own answer.
    for (const auto& k : {key ('s'), key ('m'), key ('q'), key (juce::KeyPress::leftKey, shift)})
        EXPECT_EQ (e->keyPressed (k), e->keyboard.keyPressed (k)) << k.getTextDescription();
    EXPECT_TRUE (e->keyPressed (key ('s'))) << "S plays a note";
    EXPECT_FALSE (e->keyPressed (key ('m'))) << "M is no note key";
    // Plain 's' and 'm' went to the keyboard and changed no mix.
    EXPECT_FLOAT_EQ (value ("p1Mix"), 1.0f);
}

TEST_F (Shortcuts, ChannelTogglesFlipTheirSwitchesAndMixes)
{
    // Each toggle is checked against the starting value, so the test holds whatever the preset
    // sets. The second '1', pressed without Ctrl, flips p1Enabled back.
    const float p1 = value ("p1Enabled");
    press ('1', ctrl);
    EXPECT_FLOAT_EQ (value ("p1Enabled"), p1 < 0.5f ? 1.0f : 0.0f);
    press ('1');
    EXPECT_FLOAT_EQ (value ("p1Enabled"), p1);
    const float saw = value ("vrc6SawMix");
    press ('8');
    EXPECT_FLOAT_EQ (value ("vrc6SawMix"), saw < 0.5f ? 1.0f : 0.0f);
    const float vrc6 = value ("vrc6Enabled");
    press ('v', ctrl);
    EXPECT_FLOAT_EQ (value ("vrc6Enabled"), vrc6 < 0.5f ? 1.0f : 0.0f);
}

TEST_F (Shortcuts, SoloMuteAndEscapeActOnTheEightMixes)
{
    const auto& channels = KeyShortcuts::channels();
    press ('S', ctrl | shift);
    press ('M', ctrl | shift);
    for (const auto& ch : channels)
        EXPECT_FLOAT_EQ (value (ch.mixParameter), 1.0f) << "nothing until Tab focuses a channel";

    // Two Tabs focus channel index 1; solo then leaves that channel's mix at 1 and sets every
    // other mix to 0. Lower-case s with Ctrl+Shift matches solo too.
    press (juce::KeyPress::tabKey);
    press (juce::KeyPress::tabKey);
    press ('s', ctrl | shift);
    for (size_t i = 0; i < channels.size(); ++i)
        EXPECT_FLOAT_EQ (value (channels[i].mixParameter), i == 1 ? 1.0f : 0.0f) << channels[i].name;

    press ('m', ctrl | shift);
    EXPECT_FLOAT_EQ (value ("p2Mix"), 0.0f);
    // Mute toggles, so a second press brings p2Mix back to 1.
    press ('m', ctrl | shift);
    EXPECT_FLOAT_EQ (value ("p2Mix"), 1.0f);

    // Plain Escape resets every mix to 1, even one set to 0.3 and the saw mix while VRC6 is turned
    // off.
    set ("triMix", 0.3f);
    set ("vrc6SawMix", 0.0f);
    set ("vrc6Enabled", 0.0f);
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    for (const auto& ch : channels)
        EXPECT_FLOAT_EQ (value (ch.mixParameter), 1.0f) << ch.name;
}

TEST_F (Shortcuts, HoldSaveFullScreenAndNotesOff)
{
    // Hold is checked against its starting state, so the test holds either way.
    const bool hold = f.processor.holdEnabled.load();
    press ('\\');
    EXPECT_EQ (f.processor.holdEnabled.load(), !hold);

    int saves = 0;
    // The Save button's handler is replaced by a counter; pumping first lets a click delivered
    // through the message loop arrive before it is counted.
    e->topBar.saveButton.onClick = [&saves] { ++saves; };
    press ('s', ctrl);
    uitest::pumpMessages();
    EXPECT_EQ (saves, 1) << "Ctrl+S clicks Save";

    press ('f', ctrl);
    EXPECT_FALSE (desktop.fullScreen) << "no window holds the editor";
    // Only once the editor is on the desktop does Ctrl+F reach the fake platform; Ctrl+Shift+F
    // then switches full screen back off.
    e->addToDesktop (0);
    press ('f', ctrl);
    EXPECT_TRUE (desktop.fullScreen);
    press ('F', ctrl | shift);
    EXPECT_FALSE (desktop.fullScreen);
    e->removeFromDesktop();

    auto& state = f.processor.keyboardState;
    state.noteOn (1, 60, 0.8f);
    state.noteOn (3, 64, 0.8f);
    // Space ends key 60 on every channel; the mask 0xffff covers all 16 MIDI channels.
    press (juce::KeyPress::spaceKey);
    EXPECT_FALSE (state.isNoteOnForChannels (0xffff, 60));
    // A note started outside the editor on channel 2, and one the editor starts itself from the
    // computer keyboard at key 60. Losing the focus must end only the editor's own note.
    state.noteOn (2, 67, 0.8f);
    e->notes.start (vesk::ui::EditorNotes::Source::computerKey, 0, 1, 60, 0.8f);
    e->focusOfChildComponentChanged (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (state.isNoteOnForChannels (0xffff, 60)) << "losing the focus ends the keyboards' notes";
    EXPECT_TRUE (state.isNoteOn (2, 67)) << "losing the focus ended a note the editor did not start";
}

TEST_F (Shortcuts, ArrowsStepThroughPresets)
{
    const int start = f.processor.getCurrentProgram();
    // Right steps to another program and Left steps back to the start; with Shift held the preset
    // stays where it is.
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_NE (f.processor.getCurrentProgram(), start);
    EXPECT_TRUE (press (juce::KeyPress::leftKey));
    EXPECT_EQ (f.processor.getCurrentProgram(), start);
    press (juce::KeyPress::rightKey, shift);
    EXPECT_EQ (f.processor.getCurrentProgram(), start) << "with Shift the arrow goes to the keyboard";
}

TEST_F (Shortcuts, ToastFadesAfterItsTime)
{
    press (']');
    ASSERT_TRUE (e->kbToast.isVisible());
    // The toast sits 6 px right of and 4 px below the keyboard's corner, at 92 by 18, and takes no
    // clicks.
    EXPECT_EQ (e->kbToast.getBounds(), juce::Rectangle<int> (e->keyboard.getX() + 6, e->keyboard.getY() + 4, 92, 18));
    bool clicks = true, childClicks = true;
    e->kbToast.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks) << "clicks pass through to the keyboard";
    // It fades out 1100 + 250 ms later; a loaded machine may take longer, so this waits far beyond.
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !e->kbToast.isVisible(); })) << "faded out";
}
