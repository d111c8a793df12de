#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include "support/HostileInputs.h"

namespace
{
std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::String error;
    auto instance = vst3test::loadBrennik (44100.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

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
// A parameter's plain value as the plug-in saves it.
double savedValue (juce::AudioPluginInstance& instance, const juce::String& id)
{
    juce::MemoryBlock bytes;
    instance.getStateInformation (bytes);
    const HostedState state (bytes);
    if (state.brennik != nullptr)
        for (auto* param : state.brennik->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return param->getDoubleAttribute ("value");
    return -1.0;
}
} // namespace

TEST (Vst3Programs, HostSeesTheFactoryLibraryAsPrograms)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_GE (instance->getNumPrograms(), 126);
    EXPECT_EQ (instance->getProgramName (0), "Init");
    EXPECT_EQ (instance->getProgramName (67), "Acid Riff");
    EXPECT_EQ (instance->getProgramName (124), "Ghost Brennik");
    EXPECT_EQ (instance->getProgramName (125), "Arcade Brass");
}

TEST (Vst3Programs, SelectingAProgramPlaysIt)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    instance->setCurrentProgram (97); // "Acid Bass": a Modern preset
    EXPECT_EQ (instance->getCurrentProgram(), 97);
    EXPECT_EQ (savedValue (*instance, "engineMode"), 1.0);
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8)100), 0);
    instance->setPlayConfigDetails (0, 2, 44100.0, 512);
    instance->prepareToPlay (44100.0, 512);
    const auto audio = vst3test::render (*instance, 512, 20, note);
    instance->releaseResources();
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.05f);

    instance->setCurrentProgram (74); // "Rock Kit"
    EXPECT_EQ (instance->getCurrentProgram(), 74);
    EXPECT_EQ (savedValue (*instance, "engineMode"), 0.0);
    EXPECT_EQ (savedValue (*instance, "dpcmEnabled"), 1.0);
}

TEST (Vst3Programs, StateRoundTripKeepsStepsSamplesRoutingAndPreset)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    first->setCurrentProgram (71); // "Chip Groove": step data on pulse 1

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    const HostedState original (saved);
    ASSERT_NE (original.brennik, nullptr);
    ASSERT_NE (original.brennik->getChildByName ("StepSeq"), nullptr);
    EXPECT_EQ (original.brennik->getChildByName ("CurrentPreset")->getStringAttribute ("name"), "Chip Groove");

    // A routing default and a user sample, as the editor side would have made them.
    juce::XmlElement edited (*original.brennik);
    edited.getChildByName ("MidiRoutingDefault")->setAttribute ("v0", 5);
    auto* sample = new juce::XmlElement ("UserDpcmSample");
    sample->setAttribute ("name", "Clap");
    sample->setAttribute ("data", "VaoP");
    int firstSteps = 0;
    while (!edited.getChildElement (firstSteps)->hasTagName ("StepSeq"))
        ++firstSteps;
    edited.insertChildElement (sample, firstSteps);

    auto second = load();
    ASSERT_NE (second, nullptr);
    const auto editedBytes = original.with (edited);
    second->setStateInformation (editedBytes.getData(), (int)editedBytes.getSize());

    juce::MemoryBlock again;
    second->getStateInformation (again);
    const HostedState restored (again);
    ASSERT_NE (restored.brennik, nullptr);
    EXPECT_TRUE (restored.brennik->isEquivalentTo (&edited, false)) << restored.brennik->toString() << "\n----\n"
                                                                    << edited.toString();
    EXPECT_EQ (second->getCurrentProgram(), 71);
}

TEST (Vst3Programs, ADeeplyNestedStateLeavesTheSoundAsItWas)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->setCurrentProgram (71);
    juce::MemoryBlock before;
    instance->getStateInformation (before);
    const HostedState original (before);
    ASSERT_NE (original.brennik, nullptr);

    const auto nested = original.withOwnBytes (testsupport::stateBlock (testsupport::nestedXml ("Parameters", 27000)));
    instance->setStateInformation (nested.getData(), (int)nested.getSize());

    juce::MemoryBlock after;
    instance->getStateInformation (after);
    const HostedState kept (after);
    ASSERT_NE (kept.brennik, nullptr);
    EXPECT_TRUE (kept.brennik->isEquivalentTo (original.brennik.get(), false));
    EXPECT_EQ (instance->getCurrentProgram(), 71);
}
