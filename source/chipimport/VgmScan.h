#pragma once

#include "chipimport/ExtractedInstrument.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vesk
{
/** The result of scanning one file: the instruments found and the song's cleaned name, or a message that
    says why nothing was found. */
struct VgmScan
{
    bool ok = false;
    juce::String name;
    juce::String category; // "VGM/" or "NSF/" + name: the preset group of the saved presets
    juce::String sourceFile;
    juce::String message;
    int count = 0; // notes folded into instruments that already existed
    int rate = 60;
    std::vector<ExtractedInstrument> instruments;
};
} // namespace vesk
