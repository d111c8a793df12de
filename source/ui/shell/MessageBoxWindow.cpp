#include "ui/shell/MessageBoxWindow.h"

#include "ui/shell/OverlayOwnership.h"

namespace vesk::ui
{
MessageBoxWindow::MessageBoxWindow (const juce::String& title, const juce::String& message,
                                    juce::MessageBoxIconType icon, juce::Component* anchor)
    : juce::AlertWindow (title, message, icon, anchor)
    , focusBefore (juce::Component::getCurrentlyFocusedComponent())
{
}

MessageBoxWindow::~MessageBoxWindow()
{
    // The box's window takes the focus with it, and the keys would go nowhere. Posted: the box is
    // still on the screen now.
    juce::MessageManager::callAsync (
        [before = focusBefore]
        {
            if (before != nullptr && before->isShowing() &&
                juce::Component::getCurrentlyFocusedComponent() == nullptr &&
                !before->isCurrentlyBlockedByAnotherModalComponent())
                before->grabKeyboardFocus();
        });
}

void MessageBoxWindow::chooseNoButtonAtFirst()
{
    noButtonAtFirst = true;
    holdTheFocusItself();
}

void MessageBoxWindow::holdTheFocusItself()
{
    // The framework passes the box's focus on to its first button whenever it lays the box out;
    // wanting the focus itself keeps it here until the user moves it.
    if (noButtonAtFirst && !controlChosen)
        setWantsKeyboardFocus (true);
}

void MessageBoxWindow::focusLost (FocusChangeType)
{
    // Once the focus went on to one of the box's controls, the box no longer wants it itself: the
    // window's focus coming back (as the X server reports it, sometimes late) then leaves it on
    // that control instead of taking it back to the box.
    if (noButtonAtFirst && !controlChosen && isParentOf (juce::Component::getCurrentlyFocusedComponent()))
    {
        controlChosen = true;
        setWantsKeyboardFocus (false);
    }
}

void MessageBoxWindow::open (std::function<void (int)> done)
{
    holdTheFocusItself();
    enterModalState (true,
                     juce::ModalCallbackFunction::create (
                         [done = std::move (done)] (int result)
                         {
                             if (done)
                                 done (result);
                         }),
                     true);
}

bool MessageBoxWindow::keyPressed (const juce::KeyPress& key)
{
    if (overlay::tabWithinOverlay (*this, key) || overlay::spacePressesFocusedButton (*this, key))
        return true;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool onTheBox = focused == nullptr || focused == this;
    if (onTheBox && noButtonAtFirst &&
        (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey)))
        return true; // no button is chosen yet
    return juce::AlertWindow::keyPressed (key);
}

void MessageBoxWindow::lookAndFeelChanged()
{
    juce::AlertWindow::lookAndFeelChanged();
    holdTheFocusItself();
}
} // namespace vesk::ui
