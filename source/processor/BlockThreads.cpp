#include "processor/BlockThreads.h"

namespace vesk
{
namespace
{
std::atomic<std::uint64_t> serials{0};
// The instance this thread last ran a block of.
thread_local std::uint64_t lastAdded = 0;
} // namespace

BlockThreads::BlockThreads() noexcept
    : serial (++serials)
{
}

void BlockThreads::add() noexcept
{
    if (lastAdded == serial)
        return;
    lastAdded = serial;
    if (containThisThread())
        return;
    // A host with more worker threads than this holds forgets the one that ran a block longest ago.
    threads[next.fetch_add (1) % capacity].store (juce::Thread::getCurrentThreadId());
}

bool BlockThreads::containThisThread() const noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    for (const auto& thread : threads)
        if (thread.load (std::memory_order_relaxed) == self)
            return true;
    return false;
}
} // namespace vesk
