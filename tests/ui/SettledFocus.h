#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace uitest
{
// Whether the component's window holds the X server's keyboard focus and the framework has
// handled every event the server sent before that answer: a focus report still queued then
// (from a window shown earlier) would move the framework's focus after this returns. When
// events are still queued, it has the server send one more, so that the message loop wakes
// up and handles them.
bool holdsSettledFocus (juce::Component& component);
} // namespace uitest
