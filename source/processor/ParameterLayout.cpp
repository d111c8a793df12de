#include "processor/ParameterLayout.h"

namespace vesk
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.push_back(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID { "masterVolume", 1 }, "Master Volume",
        juce::NormalisableRange<float> { 0.0f, 1.0f, 0.01f }, 0.8f));
    return { params.begin(), params.end() };
}
} // namespace vesk
