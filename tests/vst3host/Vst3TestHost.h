#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads the built Brennik.vst3 as a host would and drives it from the test.
namespace vst3test
{
std::unique_ptr<juce::AudioPluginInstance> loadBrennik (double sampleRate, int blockSize, juce::String& error);
juce::PluginDescription describeBrennik();

// The id JUCE's VST3 wrapper gives a parameter id string (a positive 31-bit hash).
juce::String vst3IdFor (const juce::String& parameterId);

// The hosted parameter whose VST3 id was derived from our id string, or null.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& parameterId);

// What a VST3 host does when its transport stops and starts again: IAudioProcessor::setProcessing
// false, then true, with the component staying active. False when the plug-in has no processor.
bool switchProcessingOffAndOn (juce::AudioPluginInstance&);

// Renders numBlocks blocks of blockSize samples with the given MIDI in the first block;
// returns the whole output (stereo) concatenated.
juce::AudioBuffer<float> render (juce::AudioPluginInstance&, int blockSize, int numBlocks,
                                 const juce::MidiBuffer& firstBlockMidi = {});
} // namespace vst3test
