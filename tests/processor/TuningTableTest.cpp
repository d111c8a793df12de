/*
 * Checks the four tuning systems that TuningTable::build selects by index 0 to 3. The tests
 * compare reference frequencies, check the quarter-comma meantone ratios above C4 and check that
 * Just and Pythagorean agree at the table's ends. They also confirm that an out-of-range index, or
 * a later build of system 0, gives the equal-tempered table.
 */
#include "processor/TuningTable.h"

#include <gtest/gtest.h>

namespace
{

using vesk::TuningTable;

TEST (TuningTable, ReferenceNotesOfTheFourSystems)
{
    struct Row
    {
        int note;
        float hz[4]; // Equal, Just, Pythagorean, Meantone
    };
    const Row rows[] = {
        {0, {8.175798f, 8.175798f, 8.175798f, 8.175798f}},
        {59, {246.9417f, 245.2740f, 248.3399f, 244.5134f}},
        {60, {261.6255f, 261.6255f, 261.6255f, 261.6255f}},
        {69, {440.0000f, 436.0426f, 441.4931f, 437.3989f}},
    };
    for (int system = 0; system < 4; ++system)
    {
        TuningTable::Table table{};
        TuningTable::build (system, table);
        for (const auto& row : rows)
            EXPECT_NEAR (table[static_cast<size_t> (row.note)], row.hz[system], row.hz[system] * 2.0e-7f + 5.0e-5f)
                << "system " << system << " note " << row.note;
        // Every system keeps note 60 at the same frequency.
        EXPECT_FLOAT_EQ (table[60], 261.62555f) << system;
    }
}

TEST (TuningTable, MeantoneRatiosFollowQuarterCommaFifths)
{
    const float expected[12] = {1.0f,       1.0699843f, 1.118034f,  1.1962789f, 1.25f,      1.3374805f,
                                1.3975426f, 1.4953488f, 1.5999998f, 1.6718508f, 1.7888542f, 1.869186f};
    TuningTable::Table table{};
    TuningTable::makeMeantone (table);
    // Each pitch class from note 60 upward, divided by referenceC4, gives its ratio.
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_FLOAT_EQ (table[static_cast<size_t> (60 + pc)] / TuningTable::referenceC4, expected[pc]) << pc;
    // One octave down is exactly half.
    EXPECT_EQ (table[47], table[59] * 0.5f);
}

TEST (TuningTable, JustAndPythagoreanAgreeOnCAndG)
{
    TuningTable::Table justTable{};
    TuningTable::Table pythagoreanTable{};
    TuningTable::makeJust (justTable);
    TuningTable::makePythagorean (pythagoreanTable);
    EXPECT_EQ (justTable[0], pythagoreanTable[0]);
    EXPECT_EQ (justTable[127], pythagoreanTable[127]);
    // Note 64 is where the Just and Pythagorean tables must differ.
    EXPECT_NE (justTable[64], pythagoreanTable[64]);
}

TEST (TuningTable, OutOfRangeSelectionAndReturnToEqualGiveTheEqualTable)
{
    TuningTable::Table reference{};
    TuningTable::makeEqual (reference);
    for (const int system : {-1, 4, 99})
    {
        TuningTable::Table table{};
        TuningTable::build (system, table);
        // -1, 4 and 99 each give a table identical to makeEqual's.
        EXPECT_EQ (table, reference) << system;
    }
    TuningTable::Table table{};
    // Building Meantone into a table and then Equal over it leaves nothing of the first build.
    TuningTable::build (3, table);
    TuningTable::build (0, table);
    EXPECT_EQ (table, reference);
    EXPECT_EQ (table[69], 440.0f);
}

} // namespace
