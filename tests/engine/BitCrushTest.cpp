/*
 * Checks BitCrush on small juce::AudioBuffers. Each sample is quantised to round(x * levels) /
 * levels. A quantised value is held for rateReduce samples. The result is blended with the dry
 * signal as x + (q - x) * mix. makeCrusher prepares at 48 kHz and sets the fields directly.
 * Expectations are recomputed with std::round, including bit-exact boundary inputs, fractional
 * hold lengths across blocks, channels past the eighth, bypass and reset.
 */
#include "engine/BitCrush.h"

#include "support/AudioBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
vesk::BitCrush makeCrusher (float bitDepth, float rateReduce, float mix)
{
    vesk::BitCrush crusher;
    crusher.prepare (48000.0, 512);
    crusher.enabled = true;
    crusher.bitDepth = bitDepth;
    // levels is not derived from bitDepth here, so the helper keeps the two in step. bitDepth 0
    // gives one level per unit.
    crusher.levels = std::pow (2.0f, bitDepth);
    crusher.rateReduce = rateReduce;
    crusher.mix = mix;
    return crusher;
}

TEST (BitCrush, QuantisesToTheNearestLevelWithHalvesAwayFromZero)
{
    struct Case
    {
        float bitDepth, in, out;
    };
    // Worked cases at 1 bit (2 levels): 0.76 * 2 = 1.52 rounds to 2, giving 1.0. 0.25 * 2 = 0.5
    // rounds away from zero to 1, giving 0.5.
    const Case cases[] = {
        {1.0f, 0.2f, 0.0f},   {1.0f, 0.25f, 0.5f},     {1.0f, -0.25f, -0.5f},
        {1.0f, 0.74f, 0.5f},  {1.0f, 0.76f, 1.0f},     {2.0f, 0.3f, 0.25f},
        {2.0f, -0.9f, -1.0f}, {3.0f, 0.0625f, 0.125f}, {16.0f, 0.3f, std::round (0.3f * 65536.0f) / 65536.0f},
    };
    for (const auto& c : cases)
    {
        auto crusher = makeCrusher (c.bitDepth, 1.0f, 1.0f);
        juce::AudioBuffer<float> buffer (1, 1);
        buffer.setSample (0, 0, c.in);
        crusher.process (buffer);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 0), c.out) << "bits " << c.bitDepth << ", in " << c.in;
    }
}

TEST (BitCrush, RoundsExactlyAsTheLibraryDoes)
{
    // One level per unit, full mix: the output is (round (x) - x) + x, bit for bit.
    const float inputs[] = {0.49999997f,
                            -0.49999997f,
                            0.5f,
                            -0.5f,
                            1.5f,
                            -2.5f,
                            -0.3f,
                            8388607.5f,
                            -8388607.5f,
                            1.0e30f,
                            4194304.5f,
                            -0.0f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float in : inputs)
    {
        auto crusher = makeCrusher (0.0f, 1.0f, 1.0f);
        juce::AudioBuffer<float> buffer (1, 1);
        buffer.setSample (0, 0, in);
        crusher.process (buffer);
        const float expected = (std::round (in) - in) * 1.0f + in;
        const float out = buffer.getSample (0, 0);
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (out)) << "in " << in;
        else
            EXPECT_TRUE (out == expected && std::signbit (out) == std::signbit (expected))
                << "in " << in << ": " << out << " instead of " << expected;
    }
}

TEST (BitCrush, MixBlendsDryAndCrushed)
{
    const auto input = testsupport::noise (2, 256);
    for (float mix : {0.0f, 0.5f, 1.0f})
    {
        auto crusher = makeCrusher (2.0f, 1.0f, mix);
        auto buffer = input;
        crusher.process (buffer);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
            {
                const float x = input.getSample (c, i);
                const float q = std::round (x * 4.0f) / 4.0f;
                ASSERT_NEAR (buffer.getSample (c, i), x + (q - x) * mix, 1e-6f) << "mix " << mix;
            }
    }
}

TEST (BitCrush, HoldsEachValueForRateReduceSamples)
{
    // Channel layouts with and without the stereo fast path.
    for (int channels : {1, 2, 3})
    {
        auto crusher = makeCrusher (16.0f, 4.0f, 0.75f);
        juce::AudioBuffer<float> buffer (channels, 12);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 12; ++i)
                buffer.setSample (c, i, 0.01f * (float)(i + 1) * (c == 1 ? -1.0f : 1.0f));
        const auto input = buffer;
        crusher.process (buffer);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 12; ++i)
            {
                const float x = input.getSample (c, i);
                // Nothing held before the 4th sample; then the 4th, 8th and 12th start holds.
                const float heldFrom = i < 3 ? 0.0f : input.getSample (c, (i + 1) / 4 * 4 - 1);
                // Worked case i = 5: (5 + 1) / 4 * 4 - 1 = 3, so sample 5 still shows the value
                // taken at the 4th sample.
                const float held = std::round (heldFrom * 65536.0f) / 65536.0f;
                EXPECT_NEAR (buffer.getSample (c, i), x + (held - x) * 0.75f, 1e-6f)
                    << channels << " channels, channel " << c << ", sample " << i;
            }
    }
}

TEST (BitCrush, FractionalRateAlternatesHoldLengthsAcrossBlocks)
{
    // rateReduce 2.5 should alternate holds of 2 and 3 samples. The rising ramp makes each new
    // hold show as a change in the output.
    auto crusher = makeCrusher (16.0f, 2.5f, 1.0f);
    std::vector<float> out;
    float ramp = 0.0f;
    for (int block = 0; block < 4; ++block) // blocks of 5 keep the counter's fraction
    {
        juce::AudioBuffer<float> buffer (2, 5);
        for (int i = 0; i < 5; ++i)
        {
            ramp += 1.0f / 1024.0f;
            buffer.setSample (0, i, ramp);
            buffer.setSample (1, i, ramp);
        }
        crusher.process (buffer);
        for (int i = 0; i < 5; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    // Re-sampled on samples 3, 5, 8, 10, 13, 15, 18, 20 (1-based): holds of 2 and 3.
    std::vector<int> changes;
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] != out[i - 1])
            changes.push_back ((int)i + 1);
    EXPECT_EQ (changes, (std::vector<int>{3, 5, 8, 10, 13, 15, 18, 20}));
}

TEST (BitCrush, ChannelsBeyondEightAreQuantisedEverySample)
{
    // With rateReduce 50, channels 0 to 7 still hold their initial zero across 48 samples.
    // Channels 8 and 9 are quantised on every sample.
    auto crusher = makeCrusher (1.0f, 50.0f, 1.0f);
    auto buffer = testsupport::noise (10, 48);
    const auto input = buffer;
    crusher.process (buffer);
    for (int c = 0; c < 10; ++c)
        for (int i = 0; i < 48; ++i)
        {
            const float expected = c < 8 ? 0.0f : std::round (input.getSample (c, i) * 2.0f) / 2.0f;
            ASSERT_EQ (buffer.getSample (c, i), expected) << "channel " << c << ", sample " << i;
        }
}

TEST (BitCrush, DisabledPassesAndResetClearsTheHold)
{
    auto crusher = makeCrusher (1.0f, 4.0f, 1.0f);
    auto buffer = testsupport::noise (2, 6);
    buffer.setSample (0, 3, 0.9f);
    crusher.process (buffer);
    // At 1 bit, the 0.9 placed at the 4th sample quantises to 1.0 and becomes the held value.
    EXPECT_EQ (crusher.heldValues[0], 1.0f);

    crusher.enabled = false;
    auto untouched = testsupport::noise (2, 16);
    const auto input = untouched;
    crusher.process (untouched);
    // Disabled, the buffer must come back bit-identical. reset then zeroes the held values and the
    // hold counter.
    EXPECT_TRUE (testsupport::identical (untouched, input));

    crusher.reset();
    EXPECT_EQ (crusher.heldValues[0], 0.0f);
    EXPECT_EQ (crusher.holdCounter, 0.0f);
}
} // namespace
