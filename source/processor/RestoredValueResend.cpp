/*
 * A VST3 restore off the message thread records its thread and arms a flag. That same thread's
 * next resendIfDue clears the flag and tells the listeners.
 */
#include "processor/RestoredValueResend.h"

#include "processor/Vst3HostLink.h"

namespace vesk
{
RestoredValueResend::RestoredValueResend (juce::AudioProcessor& owner)
    : processor (owner)
{
}

bool RestoredValueResend::onMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

void RestoredValueResend::restored() noexcept
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_VST3 || onMessageThread())
        return;

    restoringThread.store (juce::Thread::getCurrentThreadId());
    due.store (true);
}

void RestoredValueResend::resendIfDue()
{
    if (!due.load() || restoringThread.load() != juce::Thread::getCurrentThreadId() || onMessageThread())
        return;

    // Only the caller that turns the flag from true to false resends, so two callers never both
    // resend.
    if (!due.exchange (false))
        return;

    Vst3HostLink::tellProcessorListeners (processor);
}
} // namespace vesk
