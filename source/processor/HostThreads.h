#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace vesk
{
// Which of the threads that call the processor this is.
//
// - The host's UI thread (its main thread) is the one a host expects to be called back on: the one that made the
//   processor and, for a VST3 host, the one that connected the edit controller.
// - Any other thread may be the host's audio thread, even before it has rendered a block (a host may turn a MIDI
//   program change into a call on it right before the block). Nothing there may wait or allocate, so what it asks
//   for is only recorded and done at the start of the next block. A thread inside a block is the audio thread,
//   whichever it is.
// - The framework's message thread is the host's UI thread in a CLAP host, and in a VST3 host while an editor has
//   joined the host's run loop. Otherwise, in a Linux VST3 host, it is a thread of the plug-in's own, on which
//   nothing changes a parameter: the VST3 wrapper would pass the change to the host from there.
class HostThreads
{
public:
    HostThreads() noexcept;

    // The calling thread becomes the host's UI thread.
    void uiThreadIsThisOne() noexcept;
    bool onUiThread() const noexcept;

    // Around each block, on the thread that renders it.
    static void blockBegins() noexcept;
    static void blockEnds() noexcept;

    // Inside a block, or any thread but the UI thread.
    bool onAudioThread() const noexcept;

    // The framework's message thread (also where there is no message loop at all).
    static bool onMessageThread() noexcept;

private:
    std::atomic<juce::Thread::ThreadID> uiThread{nullptr};
};
} // namespace vesk
