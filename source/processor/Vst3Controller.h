#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Steinberg::Vst
{
class IEditController;
}

namespace vesk
{
// What the processor asks of the VST3 wrapper's edit controller, found among the processor's listeners. On the host's
// UI thread only, where the host calls the controller itself.
class Vst3Controller
{
public:
    explicit Vst3Controller (juce::AudioProcessor& processor);

    bool exists() const noexcept { return controller != nullptr; }

    // The controller takes every value and the current program as the processor holds them now, as it does for a state
    // the host restores; the host is not called. With the transport stopped, the controller hands each value it takes
    // to the processor: call this where no program is applied meanwhile.
    void takeEveryValue (int currentProgram);

    // The host is asked to read every value again, from the controller: never under a lock a host thread may wait for.
    void askHostToReadEveryValue();

private:
    juce::AudioProcessor& processor;
    Steinberg::Vst::IEditController* controller = nullptr;
};
} // namespace vesk
