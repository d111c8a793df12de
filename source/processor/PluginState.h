#pragma once

#include "processor/StepSequenceData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>

namespace vesk
{
class DpcmSampleManager;

// The XML of the plug-in state: the parameter tree ("Parameters") followed by the routing
// default, the current preset, the user DPCM samples and the step data.
class PluginState
{
public:
    using RoutingDefault = std::array<int, 8>;

    struct PresetName
    {
        juce::String name;
        juce::String group;
    };

    // The whole state; currentPreset is written only when given.
    static std::unique_ptr<juce::XmlElement> write (juce::AudioProcessorValueTreeState& parameters,
                                                    const RoutingDefault& routingDefault,
                                                    const std::optional<PresetName>& currentPreset,
                                                    const DpcmSampleManager& samples, const StepSequenceData* steps);

    // The XML in a block written by juce::AudioProcessor::copyXmlToBinary, or null. The text goes
    // through the library's guarded XML reader (the framework's parser can overrun or hang on some
    // malformed text), and a length beyond the block is refused. The NULs that end the text are
    // dropped, in whole code units when the text is UTF-16.
    static std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);

    // True when the root is a state of this form (a parameter tree of the given type).
    static bool isState (const juce::XmlElement& root, const juce::Identifier& stateType);

    // Reads "MidiRoutingDefault" into routing: a missing attribute keeps its entry, values are
    // limited to MIDI channels 1 to 16; without the element nothing changes.
    static void readRoutingDefault (const juce::XmlElement& root, RoutingDefault& routing);

    // The "CurrentPreset" element's name and group (missing attributes read as empty).
    static std::optional<PresetName> readCurrentPreset (const juce::XmlElement& root);

    // The parameter tree to hand to replaceState. Only "PARAM" children naming a parameter of the
    // tree are kept, each value checked: text that is not a finite number becomes the parameter's
    // default and a number outside the range is limited to it. Everything else is left out.
    static juce::ValueTree readParameters (const juce::XmlElement& root,
                                           const juce::AudioProcessorValueTreeState& parameters);
};
} // namespace vesk
