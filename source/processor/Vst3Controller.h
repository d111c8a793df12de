#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace Steinberg::Vst
{
class IComponentHandler;
class IEditController;
} // namespace Steinberg::Vst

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
    // to the processor: call this where no program is applied meanwhile. The values that changed are remembered.
    void takeEveryValue (int currentProgram);

    // The host hears of each value that changed, as the processor holds it now, as of an edit: it takes it into its
    // own copy and passes it on to the processor with its next block, so that a value it sets itself meanwhile on
    // another thread replaces it in both alike. (Asked to read every value again instead, a host built on the framework
    // could overwrite its copy of a value it is setting on another thread, and keep that copy while the processor gets
    // its own value.) Never under a lock a host thread may wait for.
    void tellHostOfChangedValues();

    // The host reads every value again from the controller. Never under a lock a host thread may wait for.
    void askHostToReadEveryValue();

private:
    Steinberg::Vst::IComponentHandler* handler() const;

    juce::AudioProcessor& processor;
    Steinberg::Vst::IEditController* controller = nullptr;
    // The ids of the values that changed, with the processor's parameter index.
    std::vector<std::pair<juce::uint32, int>> changed;
};
} // namespace vesk
