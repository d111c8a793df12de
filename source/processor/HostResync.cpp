/*
 * Turns late host values into a full re-read. open starts a window of lateMs, and while it lasts,
 * each change handed over on the UI thread outside a program change has the host read every value
 * again.
 */
#include "processor/HostResync.h"

#include "processor/ProgramChangeScope.h"
#include "processor/Vst3Controller.h"

namespace vesk
{
HostResync::HostResync (juce::AudioProcessor& p, const HostThreads& t) noexcept
    : processor (p)
    , threads (t)
{
}

void HostResync::open() noexcept
{
    openUntilMs = juce::Time::getMillisecondCounterHiRes() + lateMs;
    isOpen.store (true);
}

void HostResync::parameterValueChanged (int, float)
{
    if (!isOpen.load (std::memory_order_relaxed) || !threads.onUiThread() || ProgramChangeScope::activeOnThisThread())
        return;
    // The first change after the window closes it.
    if (juce::Time::getMillisecondCounterHiRes() > openUntilMs)
    {
        close();
        return;
    }
    Vst3Controller (processor).askHostToReadEveryValue();
}
} // namespace vesk
