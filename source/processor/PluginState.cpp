/*
 * Converts the plug-in state to and from XML. write copies the parameter tree and puts fresh
 * routing, preset, sample and step children on it. The read side parses a binary block, then takes
 * out each part on its own, and a missing part leaves things as they were. The functions share
 * only the tag names below, and the caller applies what is read.
 */
#include "processor/PluginState.h"

#include "engine/DpcmSampleManager.h"
#include "presets/XmlFileIO.h"

#include <cmath>

namespace vesk
{
namespace
{
const char* const kRoutingTag = "MidiRoutingDefault";
const char* const kCurrentPresetTag = "CurrentPreset";
const char* const kStepSeqTag = "StepSeq";
const char* const kUserSampleTag = "UserDpcmSample";

// The parameter tree's own element and attribute names.
const char* const kParamTag = "PARAM";
const char* const kIdAttribute = "id";
const char* const kValueAttribute = "value";

juce::String routingAttribute (int channel)
{
    // Channel 0 gives the attribute "v0", so the eight entries become v0 to v7.
    return "v" + juce::String (channel);
}

// The number a value text holds, or nothing when the text is not one finite number.
std::optional<double> readNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Only digits, signs, a dot and exponent letters pass, so words such as "inf" or "nan" never
    // reach the parser.
    if (trimmed.isEmpty() || !trimmed.containsOnly ("0123456789+-.eE"))
        return std::nullopt;
    const double value = xmlfile::readNumber (trimmed);
    if (!std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace

std::unique_ptr<juce::XmlElement> PluginState::write (juce::AudioProcessorValueTreeState& parameters,
                                                      const RoutingDefault& routingDefault,
                                                      const std::optional<PresetName>& currentPreset,
                                                      const DpcmSampleManager& samples, const StepSequenceData* steps)
{
    auto root = parameters.copyState().createXml();
    if (root == nullptr)
        return nullptr;

    // Removes these tags if the parameter tree carries them, so each is written once from the
    // current values below.
    root->deleteAllChildElementsWithTagName (kStepSeqTag);
    root->deleteAllChildElementsWithTagName (kUserSampleTag);
    root->deleteAllChildElementsWithTagName (kRoutingTag);

    auto* routing = root->createNewChildElement (kRoutingTag);
    for (int ch = 0; ch < (int)routingDefault.size(); ++ch)
        routing->setAttribute (routingAttribute (ch), routingDefault[(size_t)ch]);

    // Removed even when no preset is given, so no stale preset element is left behind.
    root->deleteAllChildElementsWithTagName (kCurrentPresetTag);
    if (currentPreset.has_value())
    {
        auto* preset = root->createNewChildElement (kCurrentPresetTag);
        preset->setAttribute ("name", currentPreset->name);
        preset->setAttribute ("group", currentPreset->group);
    }

    samples.saveToXml (*root);
    writeStepSeqXml (*root, steps);
    return root;
}

std::unique_ptr<juce::XmlElement> PluginState::parse (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // the framework's marker for XML in binary
    // The block needs the marker first and more than its 8-byte header (marker, then text length);
    // anything else gives null.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    const auto* text = static_cast<const char*> (data) + 8;
    // The length sits in the four bytes before the text. Zero, or more than the bytes after the
    // header, is refused: a 20-byte block allows at most 12.
    const auto declared = juce::ByteOrder::littleEndianInt (text - 4);
    if (declared == 0 || declared > (juce::uint32) (sizeInBytes - 8))
        return nullptr;

    return xmlfile::parseBytes (text, xmlfile::lengthWithoutTrailingNuls (text, (size_t)declared));
}

bool PluginState::isState (const juce::XmlElement& root, const juce::Identifier& stateType)
{
    return root.hasTagName (stateType.toString());
}

void PluginState::readRoutingDefault (const juce::XmlElement& root, RoutingDefault& routing)
{
    const auto* element = root.getChildByName (kRoutingTag);
    if (element == nullptr)
        return;

    for (int ch = 0; ch < (int)routing.size(); ++ch)
    {
        auto& entry = routing[(size_t)ch];
        // A missing attribute keeps the current entry; 0 becomes 1 and 20 becomes 16.
        entry = juce::jlimit (1, 16, element->getIntAttribute (routingAttribute (ch), entry));
    }
}

std::optional<PluginState::PresetName> PluginState::readCurrentPreset (const juce::XmlElement& root)
{
    const auto* element = root.getChildByName (kCurrentPresetTag);
    if (element == nullptr)
        return std::nullopt;
    return PresetName{element->getStringAttribute ("name"), element->getStringAttribute ("group")};
}

juce::ValueTree PluginState::readParameters (const juce::XmlElement& root,
                                             const juce::AudioProcessorValueTreeState& parameters)
{
    // An empty tree of the live state's type, so only the children appended below reach
    // replaceState.
    juce::ValueTree tree (parameters.state.getType());
    for (const auto* child : root.getChildWithTagNameIterator (kParamTag))
    {
        const auto id = child->getStringAttribute (kIdAttribute);
        auto* parameter = parameters.getParameter (id);
        // Skips unknown ids and any repeat of an id already added, so the first occurrence wins.
        if (parameter == nullptr || tree.getChildWithProperty (kIdAttribute, id).isValid())
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto number = readNumber (child->getStringAttribute (kValueAttribute));
        // A number is clamped to the range ends, so 5 in a 0-to-1 range becomes 1. Unreadable text
        // gets the default, converted from its 0-to-1 form into the range.
        const float value = number.has_value() ? (float)juce::jlimit ((double)range.start, (double)range.end, *number)
                                               : range.convertFrom0to1 (parameter->getDefaultValue());

        juce::ValueTree param (kParamTag);
        param.setProperty (kIdAttribute, id, nullptr);
        param.setProperty (kValueAttribute, value, nullptr);
        tree.appendChild (param, nullptr);
    }
    return tree;
}
} // namespace vesk
