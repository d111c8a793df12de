#pragma once

#include "processor/HostThreads.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vesk
{
// For a moment after a program picked on a VST3 host's UI thread has been told to the host: a value the host hands the
// edit controller on that thread has the host read every value again, right there.
//
// A host built on this version of the framework keeps values it set on another thread queued for the controller and
// hands them over on its UI thread at one of its next turns, without touching its own copy, blocks or not: a value it
// queued before the pick then reaches the plug-in after the program's, while its own copy keeps the program's. Read
// again, its copy holds what the plug-in plays.
class HostResync : public juce::AudioProcessorParameter::Listener
{
public:
    HostResync (juce::AudioProcessor& processor, const HostThreads& threads) noexcept;

    // How long after a pick a value handed over is taken for a late one.
    static constexpr double lateMs = 2000.0;

    // The UI thread, once the host has been told of a pick.
    void open() noexcept;
    // A restore, which the host reads in full anyway.
    void close() noexcept { isOpen.store (false, std::memory_order_relaxed); }

    // Registered on every parameter; off the UI thread it only returns.
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}

private:
    juce::AudioProcessor& processor;
    const HostThreads& threads;
    std::atomic<bool> isOpen{false};
    // On the UI thread only.
    double openUntilMs = 0.0;
};
} // namespace vesk
