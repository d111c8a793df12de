#include "processor/DeferredPick.h"

#include "processor/ProgramChangeScope.h"

namespace vesk
{
DeferredPick::DeferredPick (int numParameters)
    : count (juce::jmax (0, numParameters))
    , setSince (std::make_unique<std::atomic<bool>[]> ((size_t)count))
{
}

void DeferredPick::ask (int index) noexcept
{
    for (int i = 0; i < count; ++i)
        setSince[(size_t)i].store (false, std::memory_order_relaxed);
    requested.store (index);
}

bool DeferredPick::setSinceAsked (int parameterIndex) const noexcept
{
    return juce::isPositiveAndBelow (parameterIndex, count) && setSince[(size_t)parameterIndex].load();
}

void DeferredPick::parameterValueChanged (int parameterIndex, float)
{
    if (!ProgramChangeScope::activeOnThisThread() && juce::isPositiveAndBelow (parameterIndex, count))
        setSince[(size_t)parameterIndex].store (true);
}
} // namespace vesk
