#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::ui
{
// The editor's message boxes: asynchronous alert windows with a short title and one sentence.
class MessageBoxes
{
public:
    MessageBoxes() = delete;

    // A failure the user must see: warning icon, the framework's single button.
    static void warn (const juce::String& title, const juce::String& text);

    // Finished work: information icon, the framework's single button.
    static void inform (const juce::String& title, const juce::String& text);

    // A two-button question; `answered` gets true for the first button. A closed box is a "no".
    static void ask (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                     const juce::String& yes, const juce::String& no, std::function<void (bool)> answered);

    // The text between double quotation marks.
    static juce::String quoted (const juce::String& text);
};
} // namespace vesk::ui
