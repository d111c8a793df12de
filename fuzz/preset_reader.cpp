// Reads arbitrary bytes as a preset file, writes the record back and reads that again:
// whatever loads must survive a save unchanged.
#include "presets/PresetXml.h"
#include "presets/XmlFileIO.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto root = vesk::xmlfile::parseBytes (data, size);
    if (root == nullptr || !vesk::xmlfile::hasTag (*root, "BrennikPreset"))
        return 0;

    const auto preset = vesk::readPresetXml (*root, "fallback");
    for (const auto& split : preset.splitMap)
        if (split < 1 || split > 16)
            std::abort();

    juce::XmlElement written ("BrennikPreset");
    vesk::writePresetXml (preset, written);
    auto reread = vesk::xmlfile::parseText (written.toString());
    if (reread == nullptr)
        std::abort();

    // Channels without any lane length are not written, so only sequences with steps come back.
    bool anySteps = false;
    for (const auto& s : preset.stepSeq)
        anySteps = anySteps || s.hasSteps();

    const auto again = vesk::readPresetXml (*reread, "other");
    if (again.name != preset.name || again.params.size() != preset.params.size() ||
        again.hasStepSeq != (preset.hasStepSeq && anySteps) || again.hasSplitMap != preset.hasSplitMap)
        std::abort();
    for (size_t i = 0; i < preset.params.size(); ++i)
        if (again.params[i].first != preset.params[i].first)
            std::abort();
    return 0;
}
