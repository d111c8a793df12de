#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
}
