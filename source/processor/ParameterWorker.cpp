/*
 * Runs the work on its own thread, once for each wake. The thread starts at the first wake.
 * stopped is set under the same lock that wake checks, so a wake after stop never restarts the
 * thread.
 */
#include "processor/ParameterWorker.h"

namespace vesk
{
ParameterWorker::ParameterWorker (std::function<void()> workToRun)
    : juce::Thread ("Brennik parameters")
    , work (std::move (workToRun))
{
}

ParameterWorker::~ParameterWorker()
{
    stop();
}

void ParameterWorker::wake()
{
    {
        const juce::ScopedLock guard (starting);
        if (stopped)
            return;
        if (!isThreadRunning())
            startThread();
    }
    woken.signal();
}

void ParameterWorker::stop()
{
    {
        const juce::ScopedLock guard (starting);
        stopped = true;
    }
    signalThreadShouldExit();
    // Frees a run loop blocked in wait so that it sees the exit flag.
    woken.signal();
    stopThread (-1);
}

void ParameterWorker::run()
{
    while (!threadShouldExit())
    {
        woken.wait (-1);
        if (threadShouldExit())
            return;
        work();
    }
}
} // namespace vesk
