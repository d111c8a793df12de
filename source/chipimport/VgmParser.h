#pragma once

#include "chipimport/VgmCommand.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk
{

/** Reads a VGM register log (plain or gzip-compressed VGZ) into a time-stamped list of 2A03 writes,
    with the song's frame rate, the 2A03 clock and the English track and game names of its GD3 tag. */
class VgmParser
{
public:
    /** Largest file, and largest decompressed log, that is read. */
    static constexpr size_t maxDataBytes = 67108864;
    /** Largest number of command records kept from one log. */
    static constexpr size_t maxCommands = 2000000;
    /** Longest GD3 name kept, in characters. */
    static constexpr int maxNameLength = 512;

    bool parse (const juce::File& file);
    /** Same as parse, on file bytes already in memory (plain or gzip-compressed). */
    bool parseData (const void* data, size_t size);

    bool parseHeader (const uint8_t* data, size_t size);
    void parseGd3 (const uint8_t* data, size_t size);
    void parseCommands (const uint8_t* data, size_t size);

    static uint32_t readU32 (const uint8_t* p)
    {
        return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    }
    static uint16_t readU16 (const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

    uint32_t version = 0;
    uint64_t dataOffset = 0;
    uint64_t gd3Offset = 0;
    uint32_t apuClock = 0;
    uint32_t rate = 0;
    juce::String trackName;
    juce::String gameName;
    std::vector<VgmCommand> commands;
    bool hasApuWrites = false;
};

} // namespace vesk
