#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::ui
{
// A message box whose keys do what it shows: the button with the keyboard focus wears a ring (the
// editor's look draws it), and Return or space presses that button. A box whose answer removes or
// overwrites something opens with no button chosen: the box itself holds the focus, Return and
// space do nothing, Tab chooses the first button and Shift+Tab the last, Escape cancels. Once the
// box is gone, the keyboard focus goes back to what had it when the box was made.
class MessageBoxWindow : public juce::AlertWindow
{
public:
    MessageBoxWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                      juce::Component* anchor);
    ~MessageBoxWindow() override;

    // Opens the box with no button chosen. Before open().
    void chooseNoButtonAtFirst();
    bool choosesNoButtonAtFirst() const { return noButtonAtFirst; }

    // Shows the box, modal and with the keyboard focus; `done` gets the pressed button's result (0
    // for Escape). The box deletes itself when dismissed.
    void open (std::function<void (int result)> done);

    bool keyPressed (const juce::KeyPress&) override;
    void lookAndFeelChanged() override;
    void focusLost (FocusChangeType) override;

private:
    void holdTheFocusItself();

    juce::Component::SafePointer<juce::Component> focusBefore;
    bool noButtonAtFirst = false;
    bool controlChosen = false; // the user moved the focus to one of the box's controls
};
} // namespace vesk::ui
