#pragma once

#include <array>

namespace vesk
{

// Fills the 128-entry note-frequency table (Hz, by MIDI note) for a tuning system.
class TuningTable
{
public:
    static constexpr int numNotes = 128;
    using Table = std::array<float, numNotes>;

    enum System
    {
        equal = 0,
        just = 1,
        pythagorean = 2,
        meantone = 3
    };

    // The `tuningSystem` choice, truncated; any other value builds the Equal table.
    static void build (int system, Table& table);

    static void makeEqual (Table& table);
    static void makeJust (Table& table);
    static void makePythagorean (Table& table);
    static void makeMeantone (Table& table);

    static constexpr float referenceC4 = 261.62555f;
    static constexpr float quarterCommaFifth = 1.4953488f;

private:
    static void fromRatios (const std::array<float, 12>& ratios, Table& table);
};

} // namespace vesk
