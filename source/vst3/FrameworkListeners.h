#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Steinberg::Vst
{
class IEditController;
}

namespace vesk
{
// The two lists of listeners that the framework keeps to itself: a processor's (the format wrappers listen there) and
// a parameter's own (the parameter tree and the editor's controls).
class FrameworkListeners
{
public:
    // The VST3 wrapper's edit controller among the processor's listeners, or null.
    static Steinberg::Vst::IEditController* vst3Controller (juce::AudioProcessor& processor);

    // On the audio thread, where nothing may wait: calls `use` with the VST3 wrapper's edit controller while the
    // processor's list of listeners is held, as the framework holds it to change the list (a controller the host ends
    // meanwhile takes itself off the list first), if the list can be had at once. False, with nothing done, when it is
    // busy; true also where there is no such controller.
    using Use = void (*) (Steinberg::Vst::IEditController& controller, juce::AudioProcessorListener& wrapper,
                          void* context);
    static bool tryWithVst3Controller (juce::AudioProcessor& processor, Use use, void* context) noexcept;

    // On the audio thread: every value, as it is now, to the VST3 wrapper's edit controller, as if each had just
    // changed; the wrapper keeps them for the block under way, which reports them to the host in place of any it kept
    // before. False, with nothing done, when the list of listeners is busy.
    static bool reportEveryValueToVst3 (juce::AudioProcessor& processor) noexcept;

    // Sets the parameter and tells its own listeners, but not the processor's: no format wrapper hears of it. Where
    // the host is told of every value at once, this keeps the VST3 wrapper from also keeping each one for the next
    // audio block, which would report it to the host after values the host set since.
    static void setQuietly (juce::AudioProcessorParameter& parameter, float normalised);
};
} // namespace vesk
