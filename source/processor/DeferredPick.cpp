/*
 * Keeps the pending pick in one atomic and stamps events with a shared counter. ask stamps
 * keepFrom, each host change stamps its parameter's setAt and setBy, and blockEnded stamps the end
 * of each block. keepsHostValue compares these stamps to decide whether a host value outlives the
 * program.
 */
#include "processor/DeferredPick.h"

#include "processor/ProgramChangeScope.h"

namespace vesk
{
DeferredPick::DeferredPick (int numParameters)
    : setAt ((size_t)juce::jmax (0, numParameters))
    , setBy ((size_t)juce::jmax (0, numParameters))
{
}

void DeferredPick::ask (int index, bool inQueue) noexcept
{
    if (requested.load() == index)
        return;
    keepFrom.store (++clock);
    queueThread.store (inQueue ? juce::Thread::getCurrentThreadId() : nullptr);
    requested.store (index);
}

bool DeferredPick::keepsHostValue (int parameterIndex) const noexcept
{
    if (!juce::isPositiveAndBelow (parameterIndex, (int)setAt.size()))
        return false;
    const auto at = setAt[(size_t)parameterIndex].load();
    if (at > keepFrom.load())
        return true;
    const auto queue = queueThread.load();
    // For a pick from an input queue, values that the queue's thread set since the last block
    // ended are kept as well.
    return queue != nullptr && setBy[(size_t)parameterIndex].load() == queue && at > lastBlockEnded.load();
}

void DeferredPick::blockEnded() noexcept
{
    lastBlockEnded.store (++clock);
}

void DeferredPick::retellingOnThisThread (bool yes) noexcept
{
    retellingThread.store (yes ? juce::Thread::getCurrentThreadId() : nullptr);
}

void DeferredPick::parameterValueChanged (int parameterIndex, float)
{
    if (ProgramChangeScope::activeOnThisThread() || !juce::isPositiveAndBelow (parameterIndex, (int)setAt.size()) ||
        retellingThread.load() == juce::Thread::getCurrentThreadId())
        return;
    setBy[(size_t)parameterIndex].store (juce::Thread::getCurrentThreadId());
    setAt[(size_t)parameterIndex].store (++clock);
}
} // namespace vesk
