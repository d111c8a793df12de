/*
 * Fills a 128-entry table of MIDI note frequencies in Hz for one of four tuning systems. build
 * picks the system, equal temperament computes each note directly from A4 at 440 Hz, and the other
 * three describe one octave as twelve ratios above C. Those ratios go to fromRatios, which repeats
 * them in every octave around referenceC4.
 */
#include "processor/TuningTable.h"

#include <cmath>

namespace vesk
{

void TuningTable::build (int system, Table& table)
{
    switch (system)
    {
        case just:
            makeJust (table);
            break;
        case pythagorean:
            makePythagorean (table);
            break;
        case meantone:
            makeMeantone (table);
            break;
        default:
            makeEqual (table);
            break;
    }
}

// Note 69 gives exp2(0) × 440 = 440 Hz. Note 60 gives exp2(-9/12) × 440 ≈ 261.63 Hz, which matches
// referenceC4.
void TuningTable::makeEqual (Table& table)
{
    for (int n = 0; n < numNotes; ++n)
        table[static_cast<size_t> (n)] = std::exp2 (static_cast<float> (n - 69) / 12.0f) * 440.0f;
}

void TuningTable::makeJust (Table& table)
{
    static const std::array<float, 12> ratios = {1.0f,        16.0f / 15.0f, 9.0f / 8.0f,   6.0f / 5.0f,
                                                 5.0f / 4.0f, 4.0f / 3.0f,   45.0f / 32.0f, 3.0f / 2.0f,
                                                 8.0f / 5.0f, 5.0f / 3.0f,   9.0f / 5.0f,   15.0f / 8.0f};
    fromRatios (ratios, table);
}

void TuningTable::makePythagorean (Table& table)
{
    static const std::array<float, 12> ratios = {1.0f,           256.0f / 243.0f, 9.0f / 8.0f,     32.0f / 27.0f,
                                                 81.0f / 64.0f,  4.0f / 3.0f,     729.0f / 512.0f, 3.0f / 2.0f,
                                                 128.0f / 81.0f, 27.0f / 16.0f,   16.0f / 9.0f,    243.0f / 128.0f};
    fromRatios (ratios, table);
}

void TuningTable::makeMeantone (Table& table)
{
    // Fifths are stacked from C in two chains. Upward chains give D, A, E, B, F♯ and are halved
    // back into [1, 2). Downward chains give F, B♭, E♭, A♭, C♯ and are doubled up into [1, 2).
    std::array<float, 12> ratios{};
    ratios[0] = 1.0f;
    ratios[7] = quarterCommaFifth;

    // The upward chain starts at G, already set as index 7, so the first multiply yields D:
    // 1.4953² ≈ 2.236, halved to ≈ 1.118.
    float x = quarterCommaFifth;
    for (const int pc : {2, 9, 4, 11, 6})
    {
        x *= quarterCommaFifth;
        while (x >= 2.0f)
            x *= 0.5f;
        ratios[static_cast<size_t> (pc)] = x;
    }

    x = 1.0f;
    // Example for F: 1 / 1.4953 ≈ 0.669, doubled once to ≈ 1.337.
    for (const int pc : {5, 10, 3, 8, 1})
    {
        x /= quarterCommaFifth;
        while (x < 1.0f)
            x *= 2.0f;
        ratios[static_cast<size_t> (pc)] = x;
    }
    fromRatios (ratios, table);
}

void TuningTable::fromRatios (const std::array<float, 12>& ratios, Table& table)
{
    for (int n = 0; n < numNotes; ++n)
    {
        // The double modulo keeps pc in 0..11 for notes below C4, and octave is then an exact
        // floor division. Example: note 59 gives fromC4 = -1, pc = 11, octave = (-1 - 11) / 12 =
        // -1, so ratios[11] × referenceC4 / 2.
        const int fromC4 = n - 60;
        const int pc = ((fromC4 % 12) + 12) % 12;
        const int octave = (fromC4 - pc) / 12;
        const float base = ratios[static_cast<size_t> (pc)] * referenceC4;
        table[static_cast<size_t> (n)] = std::exp2 (static_cast<float> (octave)) * base;
    }
}

} // namespace vesk
