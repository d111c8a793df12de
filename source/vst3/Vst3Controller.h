#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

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
    // to the processor, which holds it already.
    void takeEveryValue (int currentProgram);

    // The host reads every value again from the controller. Never under a lock a host thread or the audio thread may
    // wait for.
    void askHostToReadEveryValue();

    // On the audio thread, at the end of a block that changed values itself: the controller takes the values of the
    // parameters marked (by index), and the current program unless it is negative. False, with nothing done, when the
    // controller cannot be had at once: try again with the next block. Allocates nothing and waits for nothing.
    static bool takeOnAudioThread (juce::AudioProcessor& processor, const std::uint8_t* marked, int count,
                                   int currentProgram) noexcept;

private:
    Steinberg::Vst::IComponentHandler* handler() const;

    juce::AudioProcessor& processor;
    Steinberg::Vst::IEditController* controller = nullptr;
};
} // namespace vesk
