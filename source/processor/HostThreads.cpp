#include "processor/HostThreads.h"

namespace vesk
{
namespace
{
thread_local int blocksUnderWay = 0;
} // namespace

HostThreads::HostThreads() noexcept
{
    uiThreadIsThisOne();
}

void HostThreads::uiThreadIsThisOne() noexcept
{
    uiThread.store (juce::Thread::getCurrentThreadId());
}

bool HostThreads::onUiThread() const noexcept
{
    return uiThread.load() == juce::Thread::getCurrentThreadId();
}

void HostThreads::blockBegins() noexcept
{
    ++blocksUnderWay;
}

void HostThreads::blockEnds() noexcept
{
    --blocksUnderWay;
}

bool HostThreads::onAudioThread() const noexcept
{
    // A host may render a block on its UI thread now and then (offline, or to settle a new instance); between
    // blocks it is the UI thread still.
    return blocksUnderWay > 0 || !onUiThread();
}

bool HostThreads::onMessageThread() noexcept
{
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages == nullptr || messages->isThisTheMessageThread();
}
} // namespace vesk
