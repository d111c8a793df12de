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
