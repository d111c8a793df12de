#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk::ui
{
// Where the editor's timed steps take their time from, behind one seam so tests can step it by
// hand instead of waiting for it.
class Clock
{
public:
    virtual ~Clock() = default;

    // Calls `call` once on the message thread, `delayMs` milliseconds from now.
    virtual void callAfterDelay (int delayMs, std::function<void()> call) = 0;

    // The current time in whole seconds since 1970-01-01 UTC.
    virtual juce::int64 secondsSinceEpoch() const = 0;

    // Milliseconds on a counter that only moves forward, for measuring how long something took.
    virtual double millisecondCounter() const = 0;

    // The clock in use: real time unless a stand-in was installed.
    static Clock& get();

    // Installs a stand-in (it must outlive its use); null returns to real time.
    static void install (Clock* standIn);
};
} // namespace vesk::ui
