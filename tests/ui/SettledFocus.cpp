// Reports whether a component's window holds the X server's keyboard focus with no server events
// left to handle. While some wait, it answers false and sends the window a client message so the
// message loop wakes, and the caller asks again later.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/SettledFocus.h"

namespace uitest
{
bool holdsSettledFocus (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr || !peer->isFocused())
        return false;
    auto* x = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) (juce::pointer_sized_uint)peer->getNativeHandle();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // isFocused asked the server, so every event sent before its answer is queued by now.
        if (x->xEventsQueued (display, QueuedAlready) > 0)
        {
            XEvent wake{};
            wake.xclient.type = ClientMessage;
            wake.xclient.window = window;
            wake.xclient.message_type = x->xInternAtom (display, "BRENNIK_TEST_WAKE", False);
            wake.xclient.format = 32;
            x->xSendEvent (display, window, False, NoEventMask, &wake);
            x->xFlush (display);
            return false;
        }
    }
    // Reached only when nothing is queued, so no pending focus report can still change the
    // framework's own answer.
    return component.hasKeyboardFocus (true);
}
} // namespace uitest
