#pragma once

#include "clap/ClapAbi.h"

#include <juce_core/juce_core.h>

class BrennikProcessor;

namespace vesk
{
// Loads what the preset-discovery provider lists: a factory preset by its load key (the program number
// as text) or a preset file of the user library by its path. Either becomes the current program, as if
// the host had chosen it from the program list.
class ClapPresetLoad
{
public:
    // False, with a message for the host in failure, when nothing was loaded.
    static bool fromLocation (BrennikProcessor& processor, std::uint32_t locationKind, const char* location,
                              const char* loadKey, juce::String& failure);

    // The file a preset location names: only a full path counts; else the empty file.
    static juce::File fileAt (const char* location);
    static juce::String unreadableMessage (const juce::File&);

    // The program number a load key names: decimal digits only, a factory preset's number; else -1.
    static int factoryIndexFromKey (const char* loadKey, int factoryCount);
};
} // namespace vesk
