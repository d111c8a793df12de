#pragma once

#include "chipimport/VgmScan.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vesk
{

class PresetManager;

/** The front of chip-music import: scans a VGM, VGZ or NSF file for instruments and saves the chosen ones
    as user presets. Holds no state. */
class VgmImporter
{
public:
    using Scan = VgmScan;

    /** Reads `file` as an NSF module when it starts with the NSF magic, otherwise as a VGM or VGZ log. */
    static Scan scanFile (const juce::File& file);

    /** Writes each instrument of `scan` whose tick is set as a user preset file in the folder of the scan's
        category and reloads the user presets; returns the number of files written. */
    static int saveSelected (const Scan& scan, const std::vector<bool>& ticks, PresetManager& presetManager);
};

} // namespace vesk
