/*
 * Maps key presses to editor commands and holds the fixed lists that describe them: the manual's
 * shortcut table, the eight channels and the five 2A03 enable switches. match tries its rules in a
 * fixed order, so a key that fits several rules takes the first. Letters are upper-cased before
 * any check, so 's' and 'S' are the same key.
 */
#include "ui/shell/KeyShortcuts.h"

namespace vesk::ui
{
namespace
{
int upperCase (int keyCode)
{
    return (keyCode >= 'a' && keyCode <= 'z') ? keyCode - 'a' + 'A' : keyCode;
}

juce::KeyPress press (int keyCode, int modifiers = 0)
{
    return juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0);
}
} // namespace

std::optional<KeyShortcuts::Command> KeyShortcuts::match (const juce::KeyPress& key)
{
    using A = Action;
    const auto mods = key.getModifiers();
    const bool ctrl = mods.isCtrlDown();
    const bool shift = mods.isShiftDown();
    const int code = upperCase (key.getKeyCode());

    // The arrows change presets only with no modifier; a modified arrow falls through to the
    // checks below.
    if (!shift && !ctrl && !mods.isAltDown())
    {
        if (code == juce::KeyPress::leftKey)
            return Command{A::previousPreset};
        if (code == juce::KeyPress::rightKey)
            return Command{A::nextPreset};
    }
    // Digits match whatever the modifiers. The index is the channel's place in channels(): '3'
    // gives 2 and '8' gives 7, the VRC6 saw.
    if (code >= '1' && code <= '5')
        return Command{A::toggleChannel, code - '1'};
    if (code >= '6' && code <= '8')
        return Command{A::toggleVrc6Mix, code - '1'};
    // Without Ctrl, V and F fall through to the later checks.
    if (code == 'V' && ctrl)
        return Command{A::toggleVrc6};
    if (code == 'F' && ctrl)
        return Command{A::fullScreen};

    if (code == juce::KeyPress::spaceKey)
        return Command{A::allNotesOff};
    if (code == '[')
        return Command{A::octaveDown};
    if (code == ']')
        return Command{A::octaveUp};
    // Shift rides in the command, so Tab and Shift+Tab share focusNextChannel.
    if (code == juce::KeyPress::tabKey)
        return Command{A::focusNextChannel, -1, shift};
    if (code == '\\')
        return Command{A::toggleHold};
    if (code == '-')
        return Command{A::velocityDown};
    if (code == '=')
        return Command{A::velocityUp};

    // Ctrl+S saves and Ctrl+Shift+S solos; M acts only with both Ctrl and Shift.
    if (code == 'S' && ctrl)
        return Command{shift ? A::solo : A::save};
    if (code == 'M' && ctrl && shift)
        return Command{A::mute};
    if (code == juce::KeyPress::escapeKey)
        return Command{A::unsoloAll};
    return std::nullopt;
}

const std::vector<KeyShortcuts::Entry>& KeyShortcuts::table()
{
    using A = Action;
    // Each entry's press is one example key. '[' stands for both octave keys and '=' for both
    // velocity keys, and Shift+Tab gets its own line while sharing Tab's action.
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    static const std::vector<Entry> entries{
        {"1-5", "2A03 channel on/off", press ('1'), A::toggleChannel},
        {"6-8", "VRC6 channel on/off", press ('6'), A::toggleVrc6Mix},
        {"[ ]", "octave down / up", press ('['), A::octaveDown},
        {"- =", "velocity down / up", press ('='), A::velocityUp},
        {"\\", "hold on/off", press ('\\'), A::toggleHold},
        {"Left", "previous preset", press (juce::KeyPress::leftKey), A::previousPreset},
        {"Right", "next preset", press (juce::KeyPress::rightKey), A::nextPreset},
        {"Tab", "focus next channel", press (juce::KeyPress::tabKey), A::focusNextChannel},
        {"Shift+Tab", "focus previous channel", press (juce::KeyPress::tabKey, shift), A::focusNextChannel},
        {"Ctrl+S", "save preset", press ('S', ctrl), A::save},
        {"Ctrl+Shift+S", "solo focused channel", press ('S', ctrl | shift), A::solo},
        {"Ctrl+Shift+M", "mute focused channel", press ('M', ctrl | shift), A::mute},
        {"Esc", "unsolo: every channel audible", press (juce::KeyPress::escapeKey), A::unsoloAll},
        {"Space", "all notes off", press (juce::KeyPress::spaceKey), A::allNotesOff},
        {"Ctrl+V", "VRC6 expansion on/off", press ('V', ctrl), A::toggleVrc6},
        {"Ctrl+F", "full screen on/off", press ('F', ctrl), A::fullScreen},
    };
    return entries;
}

const std::array<KeyShortcuts::Channel, 8>& KeyShortcuts::channels()
{
    // The MIDI channels do not follow strip order: noise, fourth, uses channel 10, and DPCM,
    // fifth, uses channel 4.
    static const std::array<Channel, 8> list{{
        {"pulse 1", "p1Mix", 1},
        {"pulse 2", "p2Mix", 2},
        {"triangle", "triMix", 3},
        {"noise", "noiseMix", 10},
        {"DPCM", "dpcmMix", 4},
        {"VRC6 pulse 1", "vrc6P1Mix", 5},
        {"VRC6 pulse 2", "vrc6P2Mix", 6},
        {"VRC6 saw", "vrc6SawMix", 7},
    }};
    return list;
}

const std::array<const char*, 5>& KeyShortcuts::enableParameters()
{
    // These follow the order of the first five entries of channels().
    static const std::array<const char*, 5> ids{"p1Enabled", "p2Enabled", "triEnabled", "noiseEnabled", "dpcmEnabled"};
    return ids;
}
} // namespace vesk::ui
