#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vesk
{
// What the processor needs of a VST3 host to tell it, on the host's own thread, of values that changed there.
//
// The VST3 wrapper passes a changed value straight on to the host only on the framework's message thread, which in a
// Linux host is a thread of the plug-in's own until an editor joins the host's run loop; elsewhere it keeps the value
// for the next audio block. A program the host picks on its own thread is told the way the wrapper tells a restored
// state: every value is set on the wrapper's edit controller, and the host is asked to read them all again.
class Vst3HostLink
{
public:
    Vst3HostLink() = default;
    ~Vst3HostLink();

    // The wrapper's hand-over of the host's component handler; null when the host had set none yet.
    void setHandler (Steinberg::FUnknown* handler);

    // Whether the host has handed over its component handler.
    bool connected() const noexcept { return handler.load() != nullptr; }

    // On a host thread only, never under a lock of the plug-in's. False where there is no handler, or no edit
    // controller among the processor's listeners.
    bool tellValuesChanged (juce::AudioProcessor& processor) const;

    // Every value to the processor's listeners, the format wrapper among them, and not to the parameters' own: those
    // (the editor's controls) hold each value already, and a value read here and overtaken by a change on another
    // thread before they heard it would leave them showing the old one.
    static void tellProcessorListeners (juce::AudioProcessor& processor);

    // The id the VST3 wrapper gives a parameter: its id string's hash, without the top bit.
    static juce::uint32 idOf (const juce::AudioProcessorParameter&);

private:
    std::atomic<Steinberg::FUnknown*> handler{nullptr};

    Vst3HostLink (const Vst3HostLink&) = delete;
    Vst3HostLink& operator= (const Vst3HostLink&) = delete;
};
} // namespace vesk
