#pragma once

#include "presets/Preset.h"

#include <juce_core/juce_core.h>

namespace vesk
{
// Adds the attributes and children of one "BrennikPreset" element for the record.
void writePresetXml (const Preset& preset, juce::XmlElement& element);

// Builds a record from a "BrennikPreset" element; file and group stay empty.
Preset readPresetXml (const juce::XmlElement& element, const juce::String& fallbackName);

// The keys of a "Favorites" document, without repeats, in document order.
juce::StringArray readFavoritesXml (const juce::XmlElement& root);

// A "Favorites" document holding the keys in order.
std::unique_ptr<juce::XmlElement> makeFavoritesXml (const juce::StringArray& keys);
} // namespace vesk
