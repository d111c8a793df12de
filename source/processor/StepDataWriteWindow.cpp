#include "processor/StepDataWriteWindow.h"

namespace vesk
{
StepDataWriteWindow::StepDataWriteWindow (std::mutex& writerLock, std::atomic<int>& counter)
    : lock (writerLock)
    , generation (counter)
{
    generation.fetch_add (1);
    // The data stores that follow must not become visible before the counter turned odd.
    std::atomic_thread_fence (std::memory_order_release);
}

StepDataWriteWindow::~StepDataWriteWindow()
{
    generation.fetch_add (1, std::memory_order_release);
}
} // namespace vesk
