#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vesk
{
// Lets the VST3 wrapper's cache of changed parameter values catch up with a state restore made on
// a host thread other than the message thread.
//
// On such a thread the wrapper records every parameter change in a private cache that the next
// audio block reports to the host, but it ignores the changes made while it restores a state. A
// host that selects its remembered program and then restores the saved state on that thread (as
// Ardour does when it opens a session) would get the program's values from the first block and
// write them into the plug-in again, losing every edit made after the program was picked.
//
// So a restore on such a thread arms a resend, and the same thread's next call into the processor
// outside the audio path sends every parameter's current value to its listeners again; by then the
// wrapper has left its restore, so the cache holds the restored values. The order this relies on:
// a VST3 host restores through IComponent::setState and then hands the same bytes to
// IEditController::setComponentState, whose JUCE 7.0.5 implementation calls getCurrentProgram (for
// its program parameter, which exists as there is more than one program) on the host's thread,
// before the host runs the next block. Never from the audio thread, and never on the message
// thread, where the wrapper would pass the values to the host as the user's own edits.
class RestoredValueResend
{
public:
    explicit RestoredValueResend (juce::AudioProcessor& owner);

    // At the end of a restore.
    void restored() noexcept;

    // At the top of each call from the host outside the audio path.
    void resendIfDue();

private:
    static bool onMessageThread() noexcept;

    juce::AudioProcessor& processor;
    std::atomic<bool> due{false};
    std::atomic<juce::Thread::ThreadID> restoringThread{nullptr};

    RestoredValueResend (const RestoredValueResend&) = delete;
    RestoredValueResend& operator= (const RestoredValueResend&) = delete;
};
} // namespace vesk
