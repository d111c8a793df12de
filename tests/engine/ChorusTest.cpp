/*
 * Drives the chorus with buffers whose contents are known and checks what comes out. A ramp turns
 * the wet output into a readout of the delay. An impulse shows the fixed delay at zero depth. A
 * per-sample sine reference follows long runs across mixed block sizes. Every test builds its
 * chorus through makeChorus and reads public fields such as writeIndex, phase and sampleRate
 * directly.
 */
#include "engine/Chorus.h"

#include "support/AudioBuffers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
// Builds a prepared, enabled chorus with the given sweep rate, depth and wet mix. The parameters
// are set only after prepare has run, so every test starts from a freshly prepared state.
std::unique_ptr<vesk::Chorus> makeChorus (double sampleRate, float rate, float depth, float mix)
{
    auto chorus = std::make_unique<vesk::Chorus>();
    chorus->prepare (sampleRate, 512);
    chorus->enabled = true;
    chorus->rate = rate;
    chorus->depth = depth;
    chorus->mix = mix;
    return chorus;
}

// Delay in samples that a fully wet chorus applied to a ramp: the linear interpolation
// of a ramp gives back the ramp at the delayed position.
std::vector<float> sweptDelays (vesk::Chorus& chorus, int channel, int samples)
{
    // Both channels get the same ramp 0, 1, 2, and so on, and every value up to 5000 is exact in
    // float. With mix 1, the output at i is therefore i minus the delay used at that sample.
    juce::AudioBuffer<float> buffer (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (float)i);
    chorus.process (buffer);
    std::vector<float> delays;
    // Readings start at 500, past the longest full-depth delay of 441 samples. No read can then
    // reach the zeros the ring held before the ramp began.
    for (int i = 500; i < samples; ++i)
        delays.push_back ((float)i - buffer.getSample (channel, i));
    return delays;
}

// A one-channel buffer must come back bit for bit unchanged without advancing writeIndex. A
// two-channel buffer with no samples must not advance phase.
TEST (Chorus, MonoOrEmptyBuffersAreLeftAlone)
{
    auto chorus = makeChorus (48000.0, 1.0f, 1.0f, 1.0f);
    auto mono = testsupport::noise (1, 256);
    const auto input = mono;
    chorus->process (mono);
    EXPECT_TRUE (testsupport::identical (mono, input));
    EXPECT_EQ (chorus->writeIndex, 0);

    juce::AudioBuffer<float> empty (2, 0);
    chorus->process (empty);
    EXPECT_EQ (chorus->phase, 0.0);
}

TEST (Chorus, ZeroDepthMixesInAFixedSevenMillisecondCopy)
{
    // Each case gives a mix and the expected gains of the dry impulse at sample 0 and of its copy.
    // Mix 0.5, for example, expects 0.5 for both.
    struct Case
    {
        float mix;
        float direct, delayed;
    };
    for (const auto& c : {Case{0.0f, 1.0f, 0.0f}, Case{0.5f, 0.5f, 0.5f}, Case{1.0f, 0.0f, 1.0f}})
    {
        // Depth 0 makes the swing zero, so the 3 Hz rate has no effect. The wet path is then a
        // pure 7 ms delay: 0.007 × 48000 = 336 samples.
        auto chorus = makeChorus (48000.0, 3.0f, 0.0f, c.mix);
        auto buffer = testsupport::impulse (2, 1000, 0);
        // The right channel's impulse is negated, so output from the wrong channel would show up
        // with the wrong sign.
        buffer.setSample (1, 0, -1.0f);
        chorus->process (buffer);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float sign = ch == 0 ? 1.0f : -1.0f;
            EXPECT_FLOAT_EQ (buffer.getSample (ch, 0), sign * c.direct) << "mix " << c.mix;
            EXPECT_NEAR (buffer.getSample (ch, 336), sign * c.delayed, 1e-4f) << "mix " << c.mix; // 7 ms
            // Nothing else may leak: the output must stay silent between the impulse and its copy,
            // and after the copy.
            EXPECT_NEAR (testsupport::peak (buffer, ch, 1, 336), 0.0f, 1e-4f);
            EXPECT_NEAR (testsupport::peak (buffer, ch, 337, 1000), 0.0f, 1e-4f);
        }
    }
}

TEST (Chorus, FullDepthSweepsBetweenFourAndTenMilliseconds)
{
    // At 44100 Hz the base delay is 0.007 × 44100 = 308.7 samples, and full depth swings it by 3
    // ms = 132.3 samples. The delay therefore runs from 176.4 to 441.0 samples. At 10 Hz one
    // period is 4410 samples, so the 4500 readings cover a full sweep.
    auto chorus = makeChorus (44100.0, 10.0f, 1.0f, 1.0f);
    const auto left = sweptDelays (*chorus, 0, 5000);
    // The right channel is measured in a second run after reset, so its readings line up in time
    // with the left channel's from the first run.
    chorus->reset();
    const auto right = sweptDelays (*chorus, 1, 5000);
    for (const auto* delays : {&left, &right})
    {
        const auto [lo, hi] = std::minmax_element (delays->begin(), delays->end());
        EXPECT_NEAR (*lo, 176.4f, 0.05f);
        EXPECT_NEAR (*hi, 441.0f, 0.05f);
    }
    // The right sweep runs a quarter period (1102.5 samples at 10 Hz) ahead of the left.
    for (size_t i = 0; i + 1103 < left.size(); i += 97)
        EXPECT_NEAR (right[i], 0.5f * (left[i + 1102] + left[i + 1103]), 0.5f);
}

// The sweep straight from its definition: a sine call per sample.
struct ReferenceChorus
{
    // phase is the sweep position in cycles, kept in [0, 1). w is the next slot to write in both
    // 4096-slot rings.
    double sampleRate, phase = 0.0;
    float rate, depth, mix;
    std::vector<float> ringL = std::vector<float> (4096), ringR = std::vector<float> (4096);
    int w = 0;

    // Interpolates linearly d samples behind w, adding 4096 when the position falls below 0. A sum
    // that rounds up to exactly 4096.0f is mapped to slot 0, and slot 4095 interpolates toward
    // slot 0.
    float read (const std::vector<float>& ring, float d) const
    {
        float pos = (float)w - d;
        if (pos < 0.0f)
            pos += 4096.0f;
        if (pos >= 4096.0f)
            pos = 0.0f;
        const int i0 = (int)pos, i1 = i0 == 4095 ? 0 : i0 + 1;
        return ring[(size_t)i0] + (ring[(size_t)i1] - ring[(size_t)i0]) * (pos - (float)i0);
    }

    // Writes the input before reading, so a delay of d samples is measured from the slot just
    // written. The clamp keeps every delay between 1 and 4094 samples, inside the ring.
    void process (float& l, float& r)
    {
        // base is 7 ms and swing is 3 ms scaled by depth. For example, at 192000 Hz with depth
        // 0.6, base is 1344 and swing is 345.6 samples, so the delay runs from 998.4 to 1689.6.
        const float base = 0.007f * (float)sampleRate, swing = 3.0f * depth * 0.001f * (float)sampleRate;
        ringL[(size_t)w] = l;
        ringR[(size_t)w] = r;
        const float sL = std::sin ((float)(juce::MathConstants<double>::twoPi * phase));
        // The right channel reads a quarter cycle ahead of the left.
        const float sR = std::sin ((float)(juce::MathConstants<double>::twoPi * (phase + 0.25)));
        const float readL = read (ringL, std::clamp (sL * swing + base, 1.0f, 4094.0f));
        const float readR = read (ringR, std::clamp (sR * swing + base, 1.0f, 4094.0f));
        // The phase advances by rate / sampleRate in double precision and wraps at 1, so it stays
        // in [0, 1) however long the run.
        phase += rate / sampleRate;
        if (phase >= 1.0)
            phase -= 1.0;
        w = (w + 1) % 4096;
        // A linear crossfade: mix 0 is dry only and mix 1 is wet only.
        l = l * (1.0f - mix) + readL * mix;
        r = r * (1.0f - mix) + readR * mix;
    }
};

TEST (Chorus, StaysOnTheExactSweepOverLongRuns)
{
    struct Case
    {
        double sampleRate;
        float rate, depth;
    };
    // The cases cover a slow 0.1 Hz sweep at 44100 Hz, a fast 10 Hz sweep at 48000 Hz, and partial
    // depth at 192000 Hz, all at mix 0.7.
    for (const auto& c : {Case{44100.0, 0.1f, 1.0f}, Case{48000.0, 10.0f, 1.0f}, Case{192000.0, 3.7f, 0.6f}})
    {
        auto chorus = makeChorus (c.sampleRate, c.rate, c.depth, 0.7f);
        ReferenceChorus reference{c.sampleRate, 0.0, c.rate, c.depth, 0.7f};
        const int blockSizes[] = {512, 1, 4096, 37, 8192};
        float worst = 0.0f;
        // done counts the samples processed, and the block sizes cycle through 512, 1, 4096, 37
        // and 8192. State carried between blocks is thus tested at block edges of many lengths.
        // The last block may overrun 20 seconds.
        for (int done = 0, b = 0; done < 20 * (int)c.sampleRate; ++b)
        {
            const int n = blockSizes[b % 5];
            // A new noise block is made for each b, and expected keeps a dry copy to feed the
            // reference sample by sample.
            auto buffer = testsupport::noise (2, n, 0.5f, b);
            auto expected = buffer;
            chorus->process (buffer);
            for (int i = 0; i < n; ++i)
            {
                float l = expected.getSample (0, i), r = expected.getSample (1, i);
                reference.process (l, r);
                worst =
                    std::max ({worst, std::abs (l - buffer.getSample (0, i)), std::abs (r - buffer.getSample (1, i))});
            }
            done += n;
        }
        // Single-precision read positions near 4096 resolve to 1/4096 of a sample.
        EXPECT_LT (worst, 5e-4f) << c.sampleRate << " Hz, rate " << c.rate;
    }
}

// Rate 0 freezes the phase at 0. The left delay then stays at exactly 336 samples, and the right
// at 336 + 3 × 2e-7 × 0.001 × 48000 = 336.0000288. In the reference, 4096 − 0.0000288 rounds to
// 4096.0f and is mapped to slot 0.
TEST (Chorus, ReadPositionJustBehindTheWriteIndexStaysInsideTheRing)
{
    // The right sweep starts at base + swing = 336 + 3e-5 samples, so when the write index
    // is 336 the read position is a hair below zero and wraps to just under 4096.
    auto chorus = makeChorus (48000.0, 0.0f, 2.0e-7f, 1.0f);
    juce::AudioBuffer<float> buffer (2, 400);
    for (int i = 0; i < 400; ++i)
    {
        buffer.setSample (0, i, 0.5f);
        // Only the first right-channel sample is 0.25. Output 336 on the right therefore shows
        // whether the read landed on slot 0. At 337 the read is almost a full sample past slot 0
        // and gives about 0.5.
        buffer.setSample (1, i, i == 0 ? 0.25f : 0.5f);
    }
    chorus->process (buffer);
    EXPECT_NEAR (buffer.getSample (1, 336), 0.25f, 1e-3f);
    EXPECT_NEAR (buffer.getSample (1, 337), 0.5f, 1e-3f);
}

// prepare is called with a zero, negative, NaN or infinite rate. Each time it must keep the
// previous 48000 Hz, and processing afterwards must give finite, normal output.
TEST (Chorus, UnusableSampleRateKeepsTheLastValidOne)
{
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        auto chorus = makeChorus (48000.0, 10.0f, 1.0f, 0.5f);
        chorus->prepare (bad, 512);
        EXPECT_EQ (chorus->sampleRate, 48000.0);
        auto buffer = testsupport::noise (2, 4096);
        chorus->process (buffer);
        EXPECT_TRUE (testsupport::allFiniteAndNormal (buffer)) << bad;
    }
}
} // namespace
