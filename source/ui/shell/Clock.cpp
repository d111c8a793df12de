#include "ui/shell/Clock.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace vesk::ui
{
namespace
{
class RealClock final : public Clock
{
public:
    void callAfterDelay (int delayMs, std::function<void()> call) override
    {
        juce::Timer::callAfterDelay (delayMs, std::move (call));
    }

    juce::int64 secondsSinceEpoch() const override { return juce::Time::getCurrentTime().toMilliseconds() / 1000; }
};

std::atomic<Clock*> installed{nullptr};
} // namespace

Clock& Clock::get()
{
    if (auto* standIn = installed.load())
        return *standIn;
    static RealClock real;
    return real;
}

void Clock::install (Clock* standIn)
{
    installed.store (standIn);
}
} // namespace vesk::ui
