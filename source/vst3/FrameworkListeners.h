#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{
// The two lists of listeners that the framework keeps to itself: a processor's (the format wrappers listen there) and
// a parameter's own (the parameter tree and the editor's controls).
class FrameworkListeners
{
public:
    // On the audio thread, where nothing may wait: the parameter's own listeners (the parameter tree, the editor's
    // controls), then the processor's (the format wrappers, which report the value to the host with the block), hear
    // that the parameter now holds `normalised`, each list if it can be had at once. False when one was busy: tell
    // them again later.
    static bool tryTell (juce::AudioProcessor& processor, juce::AudioProcessorParameter& parameter,
                         float normalised) noexcept;

    // Sets the parameter and tells its own listeners, but not the processor's: no format wrapper hears of it. Where
    // the host is told of every value at once, this keeps the VST3 wrapper from also keeping each one for the next
    // audio block, which would report it to the host after values the host set since.
    static void setQuietly (juce::AudioProcessorParameter& parameter, float normalised);
};
} // namespace vesk
