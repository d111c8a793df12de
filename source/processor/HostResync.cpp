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

void HostResync::parameterValueChanged (int, float)
{
    if (!isOpen.load (std::memory_order_relaxed) || !threads.onUiThread() || ProgramChangeScope::activeOnThisThread())
        return;
    Vst3Controller (processor).askHostToReadEveryValue();
}
} // namespace vesk
