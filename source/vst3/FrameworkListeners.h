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

    // Every value, as it is now, to the VST3 wrapper's edit controller, as if each had just changed: on the audio
    // thread the wrapper keeps them for the block under way, which reports them to the host in place of any it kept
    // before.
    static void reportEveryValueToVst3 (juce::AudioProcessor& processor);

    // Sets the parameter and tells its own listeners, but not the processor's: no format wrapper hears of it. Where
    // the host is told of every value at once, this keeps the VST3 wrapper from also keeping each one for the next
    // audio block, which would report it to the host after values the host set since.
    static void setQuietly (juce::AudioProcessorParameter& parameter, float normalised);
};
} // namespace vesk
