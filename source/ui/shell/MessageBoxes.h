#pragma once

#include "ui/shell/MessageBoxWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::ui
{
// The editor's message boxes: asynchronous alert windows with a short title and one sentence,
// centred over the editor that holds `from` and drawn in its look. Without such an editor they
// centre over the top-level component of `from`, or the screen when `from` is null.
class MessageBoxes
{
public:
    MessageBoxes() = delete;

    // A failure the user must see: warning icon, one "OK" button.
    static void warn (juce::Component* from, const juce::String& title, const juce::String& text);

    // Finished work: information icon, one "OK" button.
    static void inform (juce::Component* from, const juce::String& title, const juce::String& text);

    // A two-button question whose first answer removes or overwrites something; `answered` gets
    // true for the first button. No button is the default: Return and space do nothing until Tab
    // chooses one. Escape or a closed box is a "no".
    static void ask (juce::Component* from, juce::MessageBoxIconType icon, const juce::String& title,
                     const juce::String& text, const juce::String& yes, const juce::String& no,
                     std::function<void (bool)> answered);

    // A web address the desktop could not open, shown in a read-only field, selected for copying.
    static void showAddress (juce::Component* from, const juce::String& title, const juce::String& text,
                             const juce::String& address);

    // A box without buttons, not yet shown: placed over the editor and in its look.
    static MessageBoxWindow* create (juce::Component* from, const juce::String& title, const juce::String& text,
                                     juce::MessageBoxIconType icon);

    // Adds a text field for a name to a box not yet shown. The field comes first in the box's focus
    // order, so when the box opens (or its window regains the focus) the field has the keyboard
    // focus with its text selected, and typing replaces the proposed name.
    static void addNameField (juce::AlertWindow& window, const juce::String& fieldName, const juce::String& initial,
                              const juce::String& label);

    // What a box opened from `from` is centred over: the editor holding it, else its top-level
    // component when that is on the screen, else nothing.
    static juce::Component* anchorFor (juce::Component* from);

    // Closes every box drawn in `look`, before that look goes.
    static void closeAllDrawnWith (const juce::LookAndFeel& look);

    // The text between double quotation marks.
    static juce::String quoted (const juce::String& text);
};
} // namespace vesk::ui
