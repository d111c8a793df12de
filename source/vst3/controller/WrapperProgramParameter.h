#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Steinberg::Vst
{
class IEditController;
}

namespace vesk
{
// The parameter that the VST3 wrapper sets, on the audio thread, from the program a block's input queue carries. The
// wrapper keeps it to itself and listens to it for nothing but reporting it back, so the program a host sends with a
// block (as JUCE's own hosting and Ardour do) reaches no one else: a listener on it hears of it.
class WrapperProgramParameter
{
public:
    // The wrapper's program parameter of the plug-in whose processor this is, reached through its edit controller, or
    // null where the wrapper is not laid out as this build of it is (then nothing of it is touched).
    static juce::AudioProcessorParameter* find (Steinberg::Vst::IEditController& controller,
                                                juce::AudioProcessor& processor);
};
} // namespace vesk
