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

// The host keeps the plug-in's state as the component's bytes (base64) inside its own XML; the
// component's bytes are Brennik's state followed by the wrapper's private data.
struct HostedState
{
    explicit HostedState (const juce::MemoryBlock& hostBytes)
        : host (juce::AudioProcessor::getXmlFromBinary (hostBytes.getData(), (int)hostBytes.getSize()))
    {
        if (host == nullptr)
            return;
        if (auto* component = host->getChildByName ("IComponent"))
            componentBytes.fromBase64Encoding (component->getAllSubText());
        brennik = juce::AudioProcessor::getXmlFromBinary (componentBytes.getData(), (int)componentBytes.getSize());
    }

    // The host bytes with Brennik's part replaced by the given XML.
    juce::MemoryBlock with (const juce::XmlElement& replacement) const
    {
        juce::MemoryBlock own;
        juce::AudioProcessor::copyXmlToBinary (replacement, own);
        return withOwnBytes (own);
    }

    // The host bytes with Brennik's part replaced by the given block.
    juce::MemoryBlock withOwnBytes (const juce::MemoryBlock& replacement) const
    {
        const auto* raw = static_cast<const char*> (componentBytes.getData());
        const auto ownSize = (size_t)8 + (size_t)juce::ByteOrder::littleEndianInt (raw + 4);

        juce::MemoryBlock component (replacement);
        component.append (raw + ownSize, componentBytes.getSize() - ownSize);

        juce::XmlElement copy (*host);
        auto* element = copy.getChildByName ("IComponent");
        element->deleteAllTextElements();
        element->addTextElement (component.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (copy, result);
        return result;
    }

    std::unique_ptr<juce::XmlElement> host;
    juce::MemoryBlock componentBytes;
    std::unique_ptr<juce::XmlElement> brennik;
};
// A parameter's plain value as the plug-in saves it, -1 where it saves none.
double savedValue (juce::AudioPluginInstance& instance, const juce::String& id);
} // namespace vst3test
