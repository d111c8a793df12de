/*
 * Builds the editor's message boxes. create picks an anchor and the caller's look; each helper
 * then adds buttons or fields and opens the box without waiting for it. Answers come back through
 * callbacks. Each box is allocated with new and deletes itself when dismissed, and
 * closeAllDrawnWith deletes any box still open that uses a given look.
 */
#include "ui/shell/MessageBoxes.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk::ui
{
namespace
{
void note (juce::Component* from, juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
{
    auto* window = MessageBoxes::create (from, title, text, icon);
    // The single OK button answers both Escape and Return, and its result goes to an empty
    // callback.
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    window->open ({});
}
} // namespace

// Prefers the plug-in editor itself, then its nearest editor ancestor. Otherwise it takes the
// top-level component, but only when that is on the desktop, and returns null when nothing fits.
juce::Component* MessageBoxes::anchorFor (juce::Component* from)
{
    if (from == nullptr)
        return nullptr;
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (from))
        return editor;
    if (auto* editor = from->findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    auto* top = from->getTopLevelComponent();
    return top->isOnDesktop() ? top : nullptr;
}

MessageBoxWindow* MessageBoxes::create (juce::Component* from, const juce::String& title, const juce::String& text,
                                        juce::MessageBoxIconType icon)
{
    auto* anchor = anchorFor (from);
    auto* window = new MessageBoxWindow (title, text, icon, anchor);
    if (from != nullptr)
        window->setLookAndFeel (&from->getLookAndFeel());
    return window;
}

void MessageBoxes::addNameField (juce::AlertWindow& window, const juce::String& fieldName, const juce::String& initial,
                                 const juce::String& label)
{
    window.addTextEditor (fieldName, initial, label, false);
    if (auto* field = window.getTextEditor (fieldName))
    {
        // The box's buttons come first otherwise: they carry the explicit focus order 1, and the
        // field, above them, wins the tie.
        field->setExplicitFocusOrder (1);
        field->setSelectAllWhenFocused (true);
    }
}

void MessageBoxes::warn (juce::Component* from, const juce::String& title, const juce::String& text)
{
    note (from, juce::MessageBoxIconType::WarningIcon, title, text);
}

void MessageBoxes::inform (juce::Component* from, const juce::String& title, const juce::String& text)
{
    note (from, juce::MessageBoxIconType::InfoIcon, title, text);
}

void MessageBoxes::ask (juce::Component* from, juce::MessageBoxIconType icon, const juce::String& title,
                        const juce::String& text, const juce::String& yes, const juce::String& no,
                        std::function<void (bool)> answered)
{
    auto* window = create (from, title, text, icon);
    // Yes answers 1 and no answers 0. Escape presses no, and a box dismissed by Escape also gives
    // 0, so both read as false.
    window->addButton (yes, 1);
    window->addButton (no, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // With no button chosen at first, Return alone cannot answer yes.
    window->chooseNoButtonAtFirst();
    window->open (
        [answered = std::move (answered)] (int result)
        {
            if (answered)
                answered (result == 1);
        });
}

void MessageBoxes::showAddress (juce::Component* from, const juce::String& title, const juce::String& text,
                                const juce::String& address)
{
    auto* window = create (from, title, text, juce::MessageBoxIconType::NoIcon);
    // The address sits in a read-only field, selected and with a visible caret, so it can be
    // copied.
    window->addTextEditor ("address", address);
    if (auto* field = window->getTextEditor ("address"))
    {
        field->setReadOnly (true);
        field->setCaretVisible (true);
        field->selectAll();
    }
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    window->open ({});
}

void MessageBoxes::closeAllDrawnWith (const juce::LookAndFeel& look)
{
    auto& desktop = juce::Desktop::getInstance();
    // The loop counts down because each delete takes a component off the desktop's list, which
    // would shift the later indices under an upward loop.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (&window->getLookAndFeel() == &look)
                delete window;
}

juce::String MessageBoxes::quoted (const juce::String& text)
{
    // Nothing is escaped: quotes inside the text stay as they are.
    return "\"" + text + "\"";
}
} // namespace vesk::ui
