#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Steinberg::Vst
{
class IComponentHandler;
class IEditController;
} // namespace Steinberg::Vst

namespace vesk
{
// What the processor asks of the VST3 wrapper's edit controller, found among the processor's listeners. Off the audio
// blocks only.
class Vst3Controller
{
public:
    explicit Vst3Controller (juce::AudioProcessor& processor);

    Steinberg::Vst::IEditController* get() const noexcept { return controller; }

    // The controller takes every value and the current program as the processor holds them now, as it does for a state
    // the host restores; the host is not called. With the transport stopped the controller hands each value it takes
    // to the processor, which holds it already. Where the controller's parameters are not ours (ControllerLink).
    void takeEveryValue (int currentProgram);

    // The host reads every value again from the controller. Never under a lock a host thread or the audio thread may
    // wait for.
    void askHostToReadEveryValue();

private:
    Steinberg::Vst::IComponentHandler* handler() const;

    juce::AudioProcessor& processor;
    Steinberg::Vst::IEditController* controller = nullptr;
};
} // namespace vesk
