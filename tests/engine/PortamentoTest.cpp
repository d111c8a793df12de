#include "engine/Portamento.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (Portamento, CoefficientFallsBackToOneWithoutRateOrTime)
{
    struct Case
    {
        double sr;
        float time;
        float expected;
    };
    const Case cases[] = {{48000.0, 0.1f, 1.0f - std::exp (-1.0f / 4800.0f)},
                          {0.0, 0.1f, 1.0f},
                          {48000.0, 0.0f, 1.0f},
                          {-44100.0, 0.1f, 1.0f}};
    for (const auto& c : cases)
    {
        vesk::Portamento p;
        p.sampleRate = c.sr;
        p.time = c.time;
        p.updateCoeff();
        EXPECT_FLOAT_EQ (p.coeff, c.expected) << c.sr << " " << c.time;
    }
}

TEST (Portamento, GlidesExponentiallyAndSnapsToTheTarget)
{
    vesk::Portamento p;
    p.coeff = 0.5f;
    p.current = 100.0f;
    p.target = 200.0f;
    ASSERT_TRUE (p.step());
    EXPECT_FLOAT_EQ (p.current, 150.0f);
    ASSERT_TRUE (p.step());
    EXPECT_FLOAT_EQ (p.current, 175.0f);

    p.current = 199.985f; // within 0.01 after the next step
    ASSERT_TRUE (p.step());
    EXPECT_EQ (p.current, 200.0f);
    EXPECT_FALSE (p.step());

    p.current = 200.0005f; // closer than 0.001: nothing moves
    EXPECT_FALSE (p.step());
    EXPECT_EQ (p.current, 200.0005f);
}
