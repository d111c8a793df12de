#include "ui/shell/MenuFocusReturn.h"

namespace vesk::ui
{
MenuFocusReturn::MenuFocusReturn (juce::Component& e)
    : editor (e)
{
}

MenuFocusReturn::~MenuFocusReturn()
{
    stopWatching();
}

void MenuFocusReturn::focusLeftEditor()
{
    stopWatching();
    auto* editorPeer = editor.getPeer();
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
    {
        auto* window = modal.getModalComponent (i);
        auto* peer = window != nullptr ? window->getPeer() : nullptr;
        // A dialog wants the focus and hands it back itself when it closes.
        if (peer != nullptr && peer != editorPeer && !window->getWantsKeyboardFocus() && peer->isFocused())
        {
            menu = window;
            window->addComponentListener (this);
            return;
        }
    }
}

void MenuFocusReturn::componentVisibilityChanged (juce::Component& window)
{
    if (!window.isVisible())
        menuGoes (window);
}

void MenuFocusReturn::componentBeingDeleted (juce::Component& window)
{
    menuGoes (window);
}

void MenuFocusReturn::menuGoes (juce::Component& window)
{
    // The menu's window is still on the screen: while it holds the focus, the focus goes straight
    // from it to the editor, and so never to a window of the host or of another program.
    auto* menuPeer = window.getPeer();
    const bool heldTheFocus = menuPeer != nullptr && menuPeer->isFocused();
    stopWatching();
    auto* editorPeer = editor.getPeer();
    if (!heldTheFocus || editorPeer == nullptr || !editor.isShowing())
        return;
    auto* last = editorPeer->getLastFocusedSubcomponent();
    auto* target = editor.isParentOf (last) && !editor.isCurrentlyBlockedByAnotherModalComponent() ? last : &editor;
    target->grabKeyboardFocus();
}

void MenuFocusReturn::stopWatching()
{
    if (menu != nullptr)
        menu->removeComponentListener (this);
    menu = nullptr;
}
} // namespace vesk::ui
