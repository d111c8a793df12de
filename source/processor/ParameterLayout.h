#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{
// The plug-in's fixed set of 156 parameters, in the order the host sees them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace vesk
