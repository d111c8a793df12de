/*
 * Finds the built plug-in at the compiled-in path, loads it through JUCE's VST3 format, and
 * provides helpers that tests call on the loaded instance. A parameter is found by recomputing the
 * wrapper's numeric id from its string id. A transport restart goes through the component's
 * IAudioProcessor, reached with an extensions visitor. Rendering feeds fixed-size blocks and joins
 * them into one buffer. Saved values are read back from the state bytes, parsed by HostedState.
 */
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

namespace vst3test
{
juce::PluginDescription describeBrennik()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, BRENNIK_VST3_PATH);
    // An empty description means nothing was found; loadBrennik detects this by its empty
    // fileOrIdentifier.
    return found.isEmpty() ? juce::PluginDescription{} : *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> loadBrennik (double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    const auto description = describeBrennik();
    if (description.fileOrIdentifier.isEmpty())
    {
        error = "no plug-in found in " BRENNIK_VST3_PATH;
        return nullptr;
    }
    return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
}

juce::String vst3IdFor (const juce::String& parameterId)
{
    // hashCode is signed, so it is cast to unsigned and its top bit cleared. For example, a hash
    // of -1 becomes 0xFFFFFFFF & 0x7FFFFFFF = 2147483647, always within 0..2147483647.
    return juce::String (static_cast<juce::uint32> (parameterId.hashCode()) & 0x7fffffffu);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& parameterId)
{
    const auto wanted = vst3IdFor (parameterId);
    // Only hosted parameters carry an id to compare; all others are skipped, and the first match
    // wins.
    for (auto* p : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == wanted)
                return p;
    return nullptr;
}

bool switchProcessingOffAndOn (juce::AudioPluginInstance& instance)
{
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance.getExtensions (visitor);
    auto* component = visitor.component;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    // A successful queryInterface adds a reference, which the release below balances.
    if (component == nullptr ||
        component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) !=
            Steinberg::kResultOk ||
        processor == nullptr)
        return false;
    processor->setProcessing (false);
    processor->setProcessing (true);
    processor->release();
    return true;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, int blockSize, int numBlocks,
                                 const juce::MidiBuffer& firstBlockMidi)
{
    // Forces at least two channels, so a plug-in reporting one output still renders into a stereo
    // buffer.
    const int channels = juce::jmax (instance.getTotalNumOutputChannels(), 2);
    juce::AudioBuffer<float> out (channels, blockSize * numBlocks);
    juce::AudioBuffer<float> block (channels, blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;
        // Only the first block gets the given MIDI. The buffer is made fresh each block because
        // processBlock may write output events into it.
        if (b == 0)
            midi = firstBlockMidi;
        block.clear();
        instance.processBlock (block, midi);
        for (int ch = 0; ch < channels; ++ch)
            out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }
    return out;
}
double savedValue (juce::AudioPluginInstance& instance, const juce::String& id)
{
    juce::MemoryBlock bytes;
    instance.getStateInformation (bytes);
    const HostedState state (bytes);
    if (state.brennik != nullptr)
        for (auto* param : state.brennik->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return param->getDoubleAttribute ("value");
    // Also returned when the state does not parse, so -1 cannot distinguish an unreadable state
    // from an id that was never saved.
    return -1.0;
}
} // namespace vst3test
