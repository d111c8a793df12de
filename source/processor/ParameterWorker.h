#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk
{
// Runs the plug-in's own parameter changes (mapped controllers, values repaired, a program asked for on the audio
// thread) on a thread that is neither the host's nor the framework's message thread.
//
// In a Linux VST3 host the framework's message thread is a thread inside the plug-in until an editor joins the
// host's run loop, and the VST3 wrapper calls the host from the message thread with every value changed there. A
// value changed on this thread is only kept by the wrapper and reported to the host with the next audio block, on
// the host's own thread. The thread starts at the first wake and stops with the worker.
class ParameterWorker : private juce::Thread
{
public:
    explicit ParameterWorker (std::function<void()> work);
    ~ParameterWorker() override;

    // Any thread but the audio thread: runs the work once more, soon.
    void wake();
    // Waits for the work under way, if any, and stops the thread.
    void stop();

private:
    void run() override;

    std::function<void()> work;
    juce::WaitableEvent woken;
    juce::CriticalSection starting;
    bool stopped = false;
};
} // namespace vesk
