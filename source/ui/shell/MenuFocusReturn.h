#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::ui
{
// Gives the keyboard focus back to the editor when a menu that took it from the editor closes.
//
// A menu does not want the focus: the keys reach it through the editor's window while it is open.
// Yet when the editor's window learns that it has the focus only once a menu is open, the framework
// hands the window system's focus to the menu's window. So it goes with the first click into an
// editor that the host opened without the focus, when that click opens a combo box's menu (which
// opens a moment after the press) or has its press and release handled together. The menu's window
// gives the focus to no window when it goes, and the computer keys would play nothing until the
// next click.
class MenuFocusReturn : private juce::ComponentListener
{
public:
    explicit MenuFocusReturn (juce::Component& editor);
    ~MenuFocusReturn() override;

    // The focus left the editor: when a menu's window holds it now, the focus goes back to the
    // editor as that menu is hidden or deleted.
    void focusLeftEditor();

private:
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void menuGoes (juce::Component& window);
    void stopWatching();

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> menu;
};
} // namespace vesk::ui
