#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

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

// Tab with the focus on the overlay or inside it: the overlay's next control takes the focus
// (Shift+Tab: the one before), round and round, so it never leaves the overlay for what lies under
// it. False for any other key, or with the focus elsewhere.
inline bool tabWithinOverlay (juce::Component& overlay, const juce::KeyPress& key)
{
    if (!key.isKeyCode (juce::KeyPress::tabKey))
        return false;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && focused != &overlay && !overlay.isParentOf (focused))
        return false;
    std::vector<juce::Component*> order;
    for (auto* c : juce::KeyboardFocusTraverser().getAllComponents (&overlay))
        if (c->getWantsKeyboardFocus() && c->isShowing() && c->isEnabled())
            order.push_back (c);
    if (order.empty())
        return true;
    const bool back = key.getModifiers().isShiftDown();
    const auto at = std::find (order.begin(), order.end(), focused);
    juce::Component* next = nullptr;
    if (at == order.end())
        next = back ? order.back() : order.front();
    else if (back)
        next = at == order.begin() ? order.back() : *(at - 1);
    else
        next = at + 1 == order.end() ? order.front() : *(at + 1);
    next->grabKeyboardFocus();
    return true;
}

// Space on a button inside the overlay that has the keyboard focus presses it, as Return does.
inline bool spacePressesFocusedButton (juce::Component& overlay, const juce::KeyPress& key)
{
    if (!key.isKeyCode (juce::KeyPress::spaceKey))
        return false;
    auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
    if (button == nullptr || !overlay.isParentOf (button) || !button->isEnabled())
        return false;
    button->triggerClick();
    return true;
}
} // namespace vesk::overlay
