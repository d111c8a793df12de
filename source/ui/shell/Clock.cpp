#include "ui/shell/Clock.h"

#include "ui/shell/StandInSlot.h"

#include <juce_events/juce_events.h>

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

    double millisecondCounter() const override { return juce::Time::getMillisecondCounterHiRes(); }
};

using Slot = StandInSlot<Clock, RealClock>;
} // namespace

Clock& Clock::get()
{
    return Slot::get();
}

void Clock::install (Clock* standIn)
{
    Slot::install (standIn);
}
} // namespace vesk::ui
