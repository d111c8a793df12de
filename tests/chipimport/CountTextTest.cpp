/*
 * Checks that CountText groups digits in threes with commas, including for zero, values under a
 * thousand and negatives. It also checks that only a count of one takes the singular word, so zero
 * takes the plural.
 */
#include "chipimport/CountText.h"

#include <gtest/gtest.h>

using vesk::CountText;

TEST (CountText, ThousandsAreSeparatedAndOneIsSingular)
{
    const std::pair<juce::int64, const char*> grouped[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {256010, "256,010"},
        {1234567, "1,234,567"},
        {-45000, "-45,000"},
    };
    for (const auto& [n, text] : grouped)
        EXPECT_EQ (CountText::grouped (n), text) << n;

    EXPECT_EQ (CountText::of (1, "instrument", "instruments"), "1 instrument");
    EXPECT_EQ (CountText::of (0, "instrument", "instruments"), "0 instruments");
    EXPECT_EQ (CountText::of (256010, "write", "writes"), "256,010 writes");
}
