#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vesk
{
// The modulation bar, shown under the MOD tab.
class ModulationBarComponent : public juce::Component
{
public:
    explicit ModulationBarComponent (juce::AudioProcessorValueTreeState& parameters);

    // Called with the file the user chose with the DPCM load button.
    std::function<void (const juce::File&)> onLoadDpcmFile;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationBarComponent)
};
} // namespace vesk
