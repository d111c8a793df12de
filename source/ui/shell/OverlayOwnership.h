#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// How a component shows the overlays it owns over the editor and removes them again.
namespace vesk::overlay
{
// Lays an overlay over the whole host and gives it the keyboard focus.
template <typename Overlay> void showOverlay (juce::Component& host, Overlay& overlay)
{
    host.addAndMakeVisible (overlay);
    overlay.setBounds (host.getLocalBounds());
    overlay.toFront (false);
    overlay.grabKeyboardFocus();
}

// A key that reached an overlay unused, typed into the overlay's text field when it is a character
// to type (no Ctrl, Alt or Command held): the field takes the keyboard focus and the character,
// wherever the focus was left. False, with nothing done, for every other key.
inline bool typeInto (juce::TextEditor& field, const juce::KeyPress& key)
{
    const auto character = key.getTextCharacter();
    const auto modifiers = key.getModifiers();
    if (character < ' ' || character == 0x7f || modifiers.isCtrlDown() || modifiers.isAltDown() ||
        modifiers.isCommandDown() || field.isReadOnly() || !field.isEnabled() || !field.isShowing())
        return false;
    field.grabKeyboardFocus();
    field.insertTextAtCaret (juce::String::charToString (character));
    return true;
}

// An overlay's close request: the overlay is deleted in a posted call, after its own event handler
// has returned.
template <typename Owner, typename Overlay>
std::function<void()> closeLater (juce::Component::SafePointer<Owner> safe, std::unique_ptr<Overlay> Owner::*member)
{
    return [safe, member]
    {
        if (safe != nullptr)
            juce::MessageManager::callAsync (
                [safe, member]
                {
                    if (safe != nullptr)
                        ((*safe.getComponent()).*member).reset();
                });
    };
}
} // namespace vesk::overlay
