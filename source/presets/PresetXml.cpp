/*
 * Converts presets and the favourites list to and from XML elements. writePresetXml and
 * readPresetXml mirror each other: the name and optional text fields become attributes, each
 * parameter becomes a "Param" child, step data goes through writeStepSeqXml/readStepSeqXml, and
 * split values become a "SplitMap" child of eight attributes. Favourites are "Fav" children of a
 * "Favorites" root. Numbers pass through storableValue in both directions.
 */
#include "presets/PresetXml.h"

#include "presets/XmlFileIO.h"

#include <cmath>
#include <limits>

namespace vesk
{
namespace
{
// Values that are not finite, or beyond what a float holds, read and write as 0: they
// cannot be stored as text, and no parameter could take them.
float storableValue (double value)
{
    // For example, 1e39, infinity and NaN all give 0.0f, while 0.25 passes unchanged.
    return std::isfinite (value) && std::abs (value) <= (double)std::numeric_limits<float>::max() ? (float)value : 0.0f;
}
} // namespace

void writePresetXml (const Preset& preset, juce::XmlElement& element)
{
    element.setAttribute ("name", preset.name);
    // Empty optional fields are left out, and reading gives an empty string for a missing one.
    if (preset.group.isNotEmpty())
        element.setAttribute ("group", preset.group);
    if (preset.category.isNotEmpty())
        element.setAttribute ("category", preset.category);
    if (preset.sourceFile.isNotEmpty())
        element.setAttribute ("sourceFile", preset.sourceFile);
    if (preset.imported.isNotEmpty())
        element.setAttribute ("imported", preset.imported);

    for (const auto& [id, value] : preset.params)
    {
        // Params are written in the order preset.params holds them, and reading appends them in
        // document order.
        auto* p = element.createNewChildElement ("Param");
        p->setAttribute ("id", id);
        p->setAttribute ("value", (double)storableValue (value));
    }

    if (preset.hasStepSeq)
        writeStepSeqXml (element, preset.stepSeq.data());

    if (preset.hasSplitMap)
    {
        auto* map = element.createNewChildElement ("SplitMap");
        for (int j = 0; j < 8; ++j)
            map->setAttribute ("v" + juce::String (j), preset.splitMap[j]);
    }
}

Preset readPresetXml (const juce::XmlElement& element, const juce::String& fallbackName)
{
    Preset preset;
    // Only a missing name attribute falls back; a present but empty one stays empty.
    preset.name = element.hasAttribute ("name") ? element.getStringAttribute ("name") : fallbackName;
    preset.category = element.getStringAttribute ("category");
    preset.sourceFile = element.getStringAttribute ("sourceFile");
    preset.imported = element.getStringAttribute ("imported");

    const juce::XmlElement* splitMap = nullptr;
    for (auto* child : element.getChildIterator())
    {
        // Only the first SplitMap child counts, and children with other tags are ignored.
        if (xmlfile::hasTag (*child, "Param"))
            preset.params.emplace_back (child->getStringAttribute ("id"),
                                        storableValue (xmlfile::readNumber (child->getStringAttribute ("value"))));
        else if (splitMap == nullptr && xmlfile::hasTag (*child, "SplitMap"))
            splitMap = child;
    }

    preset.hasStepSeq = readStepSeqXml (element, preset.stepSeq.data());

    if (splitMap != nullptr)
    {
        preset.hasSplitMap = true;
        // Each of v0..v7 is clamped to 1..16, so "40" reads as 16; a missing attribute keeps the
        // Preset's own value.
        for (int j = 0; j < 8; ++j)
            preset.splitMap[j] =
                juce::jlimit (1, 16, splitMap->getIntAttribute ("v" + juce::String (j), preset.splitMap[j]));
    }
    return preset;
}

juce::StringArray readFavoritesXml (const juce::XmlElement& root)
{
    juce::StringArray keys;
    // A repeated key is kept once, at its first place.
    for (auto* child : root.getChildIterator())
        if (xmlfile::hasTag (*child, "Fav"))
            keys.addIfNotAlreadyThere (child->getStringAttribute ("key"));
    return keys;
}

std::unique_ptr<juce::XmlElement> makeFavoritesXml (const juce::StringArray& keys)
{
    auto root = std::make_unique<juce::XmlElement> ("Favorites");
    for (const auto& key : keys)
        root->createNewChildElement ("Fav")->setAttribute ("key", key);
    return root;
}
} // namespace vesk
