#pragma once

#include "processor/HostThreads.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vesk
{
// After a program picked on a VST3 host's UI thread has been told to the host, until the next block: a value the host
// hands the edit controller on that thread has the host read every value again, right there.
//
// A host built on this version of the framework keeps values it set on another thread queued for the controller and
// hands them over on its UI thread at its next turn, without touching its own copy: a value it queued before the pick
// then reaches the plug-in after the program's, while its own copy keeps the program's. Read again, its copy holds what
// the plug-in plays. Once blocks run, the host passes its values with them and reads what they report.
class HostResync : public juce::AudioProcessorParameter::Listener
{
public:
    HostResync (juce::AudioProcessor& processor, const HostThreads& threads) noexcept;

    // The UI thread, once the host has been told of a pick.
    void open() noexcept { isOpen.store (true); }
    // At the start of a block, or a restore.
    void close() noexcept { isOpen.store (false, std::memory_order_relaxed); }

    // Registered on every parameter; off the UI thread it only returns.
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}

private:
    juce::AudioProcessor& processor;
    const HostThreads& threads;
    std::atomic<bool> isOpen{false};
};
} // namespace vesk
