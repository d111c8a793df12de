#include "processor/ProgramRequest.h"

#include <chrono>

namespace vesk
{
void ProgramRequest::noteBlockThread() noexcept
{
    // A free slot takes this thread; hosts render on a few threads at most, later ones go unnoted.
    const auto self = juce::Thread::getCurrentThreadId();
    for (auto& slot : blockThreads)
    {
        juce::Thread::ThreadID seen = nullptr;
        if (slot.compare_exchange_strong (seen, self) || seen == self)
            return;
    }
}

bool ProgramRequest::onBlockThread() const noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    for (const auto& slot : blockThreads)
        if (slot.load (std::memory_order_relaxed) == self)
            return true;
    return false;
}

std::uint32_t ProgramRequest::ask (int index) noexcept
{
    requested.store (index);
    return asked.fetch_add (1) + 1;
}

int ProgramRequest::pending() const noexcept
{
    return requested.load();
}

std::unique_lock<std::recursive_mutex> ProgramRequest::lock()
{
    return std::unique_lock<std::recursive_mutex> (selecting);
}

std::unique_lock<std::recursive_mutex> ProgramRequest::tryLock()
{
    return std::unique_lock<std::recursive_mutex> (selecting, std::try_to_lock);
}

int ProgramRequest::take() noexcept
{
    taken = asked.load();
    return requested.exchange (none);
}

void ProgramRequest::answered()
{
    {
        const std::lock_guard<std::mutex> guard (answerLock);
        answeredUpTo = taken;
    }
    answer.notify_all();
}

bool ProgramRequest::waitUntilAnswered (std::uint32_t number, int milliseconds)
{
    std::unique_lock<std::mutex> guard (answerLock);
    return answer.wait_for (guard, std::chrono::milliseconds (milliseconds),
                            [this, number] { return answeredUpTo >= number; });
}

void ProgramRequest::valuesChangedUnheard() noexcept
{
    unheardValues.store (true);
}

bool ProgramRequest::takeUnheardValues() noexcept
{
    return unheardValues.exchange (false);
}
} // namespace vesk
