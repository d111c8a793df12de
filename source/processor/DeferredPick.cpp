#include "processor/DeferredPick.h"

#include "processor/AudioBlockScope.h"
#include "processor/ProgramChangeScope.h"

namespace vesk
{
DeferredPick::DeferredPick (int numParameters, bool (*audioThread) (const void*) noexcept, const void* c)
    : onAudioThread (audioThread)
    , context (c)
    , setAt ((size_t)juce::jmax (0, numParameters))
    , setInQueueAt ((size_t)juce::jmax (0, numParameters))
{
}

void DeferredPick::ask (int index, bool inQueue) noexcept
{
    if (requested.load() == index)
        return;
    const auto now = ++clock;
    keepFrom.store (now);
    keepFromQueue.store (inQueue ? lastBlockEnded.load() : now);
    requested.store (index);
}

bool DeferredPick::keepsHostValue (int parameterIndex) const noexcept
{
    if (!juce::isPositiveAndBelow (parameterIndex, (int)setAt.size()))
        return false;
    return setAt[(size_t)parameterIndex].load() > keepFrom.load() ||
           setInQueueAt[(size_t)parameterIndex].load() > keepFromQueue.load();
}

void DeferredPick::blockEnded() noexcept
{
    lastBlockEnded.store (++clock);
}

void DeferredPick::parameterValueChanged (int parameterIndex, float)
{
    if (ProgramChangeScope::activeOnThisThread() || !juce::isPositiveAndBelow (parameterIndex, (int)setAt.size()))
        return;
    const auto now = ++clock;
    setAt[(size_t)parameterIndex].store (now);
    if (onAudioThread != nullptr && onAudioThread (context) && !AudioBlockScope::activeOnThisThread())
        setInQueueAt[(size_t)parameterIndex].store (now);
}
} // namespace vesk
