#pragma once

#include <atomic>
#include <mutex>

namespace vesk
{
// A write window on the processor's edited step data. Writers (step editor, A/B switch, program
// change, state restore) hold the writer lock for the whole window, so two windows never overlap;
// the counter is odd while the window is open, which tells the audio thread to keep its last copy.
// The audio thread never takes the lock.
class StepDataWriteWindow
{
public:
    StepDataWriteWindow (std::mutex& writerLock, std::atomic<int>& generation);
    ~StepDataWriteWindow();

private:
    std::lock_guard<std::mutex> lock;
    std::atomic<int>& generation;

    StepDataWriteWindow (const StepDataWriteWindow&) = delete;
    StepDataWriteWindow& operator= (const StepDataWriteWindow&) = delete;
};
} // namespace vesk
