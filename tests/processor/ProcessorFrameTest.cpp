#include <gtest/gtest.h>

#include "processor/BrennikProcessor.h"

TEST (ProcessorFrame, ReportsItsFixedProperties)
{
    BrennikProcessor p;
    EXPECT_EQ (p.getName(), "Brennik");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 5.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
}
