/*
 * Wraps the framework's asynchronous alert windows; every call returns at once, and ask delivers
 * its answer later through its callback.
 */
#include "ui/MessageBoxes.h"

namespace vesk::ui
{
void MessageBoxes::warn (const juce::String& title, const juce::String& text)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
}

void MessageBoxes::inform (const juce::String& title, const juce::String& text)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, text);
}

void MessageBoxes::ask (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                        const juce::String& yes, const juce::String& no, std::function<void (bool)> answered)
{
    juce::AlertWindow::showAsync (
        juce::MessageBoxOptions().withIconType (icon).withTitle (title).withMessage (text).withButton (yes).withButton (
            no),
        [answered = std::move (answered)] (int result)
        {
            // Only result 1, the first button added, counts as yes; any other result is no, and an
            // empty callback is skipped.
            if (answered)
                answered (result == 1);
        });
}

juce::String MessageBoxes::quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace vesk::ui
