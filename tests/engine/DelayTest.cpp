/*
 * Checks a stereo delay whose repeats alternate between left and right. makeDelay gives each test
 * a prepared, enabled instance, and the tests feed impulse or noise buffers through process().
 * They check where echoes land, that nothing crosses channels, the longest delay, freezing while
 * disabled, and stability at low rates. ReferenceDelay rebuilds the echo path one frame at a time
 * on the framework's delay line, so the last three tests can compare the delay's output sample by
 * sample.
 */
#include "engine/Delay.h"

#include "support/AudioBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
// Prepares with a 512-sample block before setting the public fields; the time becomes samples at
// the given rate, e.g. 10 ms at 48 kHz is 480.
std::unique_ptr<vesk::Delay> makeDelay (double sampleRate, float timeMs, float feedback, float mix)
{
    auto delay = std::make_unique<vesk::Delay>();
    delay->prepare (sampleRate, 512);
    delay->enabled = true;
    delay->timeMs = timeMs;
    delay->feedback = feedback;
    delay->mix = mix;
    return delay;
}

// First index in [start, end) where a channel rises above the decayed ringing of earlier
// echoes: where an echo begins, before the damping low-pass has smeared it.
int onsetIndex (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    for (int i = start; i < end; ++i)
        if (std::abs (buffer.getSample (channel, i)) > 1e-6f)
            return i;
    // -1 when nothing rises in the window, which fails any onset expectation placed on it.
    return -1;
}

TEST (Delay, WithoutFeedbackEachSideEchoesOnceAndNothingCrosses)
{
    // With feedback 0 and mix 0.5, each impulse comes back once, 480 samples later, at half its
    // level: left at 0 → 480, right (-1) at 100 → 580.
    auto delay = makeDelay (48000.0, 10.0f, 0.0f, 0.5f);
    auto buffer = testsupport::impulse (2, 2000, 0);
    buffer.setSample (1, 100, -1.0f);
    delay->process (buffer);

    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 480), 0.5f);
    EXPECT_EQ (buffer.getSample (1, 100), -1.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 580), -0.5f);
    // Zeroing the dry impulses and their single echoes must leave silence, proving there is no
    // second repeat and no leak to the other side.
    buffer.setSample (0, 0, 0.0f);
    buffer.setSample (0, 480, 0.0f);
    buffer.setSample (1, 100, 0.0f);
    buffer.setSample (1, 580, 0.0f);
    EXPECT_EQ (buffer.getMagnitude (0, 2000), 0.0f);
}

TEST (Delay, EchoesPingPongBetweenTheSides)
{
    struct Case
    {
        double sampleRate;
        float timeMs;
    };
    // The delays in samples are 480, 330.75 and 192; the 44.1 kHz case has a fractional delay, so
    // interpolation is exercised.
    for (const auto& c : {Case{48000.0, 10.0f}, Case{44100.0, 7.5f}, Case{96000.0, 2.0f}})
    {
        auto delay = makeDelay (c.sampleRate, c.timeMs, 0.9f, 1.0f);
        const double d = c.timeMs * 0.001 * c.sampleRate;
        // 6.5 delays cover the window of the fifth echo, which ends at 5.5 d.
        const int n = (int)(d * 6.5);
        auto buffer = testsupport::impulse (2, n, 0);
        delay->process (buffer);
        for (int k = 1; k <= 5; ++k)
        {
            // Odd repeats come back on the left, even ones on the right.
            const int side = k % 2 == 1 ? 0 : 1;
            // Each window runs half a delay either side of the expected echo, e.g. [240, 720) for
            // the first echo at 48 kHz.
            const int start = (int)(k * d - d / 2), end = (int)(k * d + d / 2);
            // Each pass through the interpolating line may start it one sample earlier.
            EXPECT_NEAR (onsetIndex (buffer, side, start, end), k * d, (double)k) << c.sampleRate << " Hz, echo " << k;
            EXPECT_GT (testsupport::peak (buffer, side, start, end), 0.05f);
            EXPECT_LT (testsupport::peak (buffer, 1 - side, start, end), 1e-6f) << "echo " << k << " leaked";
        }
    }
}

TEST (Delay, MonoBufferFeedsBothLinesFromChannelZero)
{
    auto delay = makeDelay (48000.0, 10.0f, 0.8f, 0.5f);
    // Long enough for the window around the fourth echo (up to 4 * 480 + 100).
    auto buffer = testsupport::impulse (1, 2400, 0);
    delay->process (buffer);
    // The dry sample passes through unchanged, and the first echo at 480 is scaled by mix 0.5.
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 480), 0.5f);
    for (int k = 2; k <= 4; ++k)
    {
        // On one channel every repeat lands on channel 0, so onsets are exact at 960, 1440 and
        // 1920, each searched within ±100 samples.
        EXPECT_EQ (onsetIndex (buffer, 0, k * 480 - 100, k * 480 + 100), k * 480);
        EXPECT_GT (testsupport::peak (buffer, 0, k * 480 - 100, k * 480 + 100), 0.05f);
    }
}

TEST (Delay, TwoSecondsFitsAtFortyEightKilohertz)
{
    auto delay = makeDelay (48000.0, 2000.0f, 0.0f, 1.0f);
    // 98400 samples is 2.05 s at 48 kHz, so a 2 s delay of 96000 samples fits and the impulse at
    // 10 returns at 96010.
    EXPECT_EQ (delay->getMaximumDelayInSamples(), 98400);
    juce::AudioBuffer<float> buffer (2, 100000);
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    delay->process (buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 96010), 1.0f);
}

TEST (Delay, DisabledFreezesItsLinesUntilEnabledAgain)
{
    auto delay = makeDelay (48000.0, 10.0f, 0.0f, 1.0f);
    // 240 samples is half of the 480-sample delay, so the echo is still inside the line when the
    // delay is disabled.
    auto buffer = testsupport::impulse (2, 240, 0);
    delay->process (buffer);

    delay->enabled = false;
    juce::AudioBuffer<float> silent (2, 1000);
    silent.clear();
    delay->process (silent);
    EXPECT_EQ (silent.getMagnitude (0, 1000), 0.0f);

    delay->enabled = true;
    delay->process (silent);
    // The line resumes where it was frozen: 480 - 240 = 240 samples into the next block, at mix 1.
    EXPECT_FLOAT_EQ (silent.getSample (0, 240), 1.0f);

    // After reset the lines hold nothing, so a silent block stays silent.
    delay->reset();
    silent.clear();
    delay->process (silent);
    EXPECT_EQ (silent.getMagnitude (0, 1000), 0.0f);
}

TEST (Delay, FeedbackLoopStaysStableAtLowSampleRates)
{
    // An 8 kHz damping low-pass is unstable at these rates; its cutoff follows the rate.
    for (double rate : {8000.0, 11025.0, 12000.0, 16000.0, 22050.0})
    {
        juce::ScopedNoDenormals noDenormals;
        auto delay = makeDelay (rate, 10.0f, 0.95f, 1.0f);
        float tail = 0.0f;
        // Ten blocks of full-scale noise load the loop at feedback 0.95; thirty silent blocks then
        // let it ring, and the last block's peak must fall below 1.
        for (int block = 0; block < 40; ++block)
        {
            auto buffer = block < 10 ? testsupport::noise (2, 1000, 1.0f, block) : juce::AudioBuffer<float> (2, 1000);
            if (block >= 10)
                buffer.clear();
            delay->process (buffer);
            ASSERT_TRUE (testsupport::allFiniteAndNormal (buffer)) << rate << " Hz, block " << block;
            tail = buffer.getMagnitude (0, 1000);
        }
        EXPECT_LT (tail, 1.0f) << rate << " Hz";
    }
}

using FrameworkLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

// The echo path as plainly defined, on the framework's delay line, with the library tanh or
// with tanh taken from one exponential, as the delay once computed it.
struct ReferenceDelay
{
    // The capacity of 98400 matches the delay's own maximum at 48 kHz.
    FrameworkLine lineL{98400}, lineR{98400};
    juce::dsp::IIR::Filter<float> dampL, dampR;
    float feedback, mix;
    bool exponentialTanh = false;

    // Uses tanh(x) = 1 - 2 / (e^(2x) + 1); e.g. x = 0 gives e = 1 and a result of 0.
    static float tanhFromExponential (float x)
    {
        const float e = std::exp (2.0f * std::clamp (x, -10.0f, 10.0f));
        return 1.0f - 2.0f / (e + 1.0f);
    }

    float saturate (float x) const { return exponentialTanh ? tanhFromExponential (x) : std::tanh (x); }

    ReferenceDelay (double sampleRate, float timeMs, float fb, float m)
        : feedback (fb)
        , mix (m)
    {
        const juce::dsp::ProcessSpec spec{sampleRate, 512, 1};
        lineL.prepare (spec);
        lineR.prepare (spec);
        lineL.setDelay ((float)(timeMs * 0.001 * sampleRate));
        lineR.setDelay ((float)(timeMs * 0.001 * sampleRate));
        auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, 8000.0f);
        dampL.coefficients = coefficients;
        dampR.coefficients = coefficients;
    }

    // Reads both line outputs before writing either, so each side's feedback comes from the same
    // frame.
    void process (float& l, float& r)
    {
        const float yL = lineL.popSample (0), yR = lineR.popSample (0);
        const float fL = saturate (dampL.processSample (yL) * feedback);
        const float fR = saturate (dampR.processSample (yR) * feedback);
        // Each line takes its own input plus the other side's damped, saturated output, which
        // makes repeats alternate between the sides.
        lineL.pushSample (0, l + fR);
        lineR.pushSample (0, r + fL);
        l += yL * mix;
        r += yR * mix;
    }
};

TEST (Delay, SaturatedFeedbackMatchesTheLibraryTanh)
{
    // Loud input drives the saturation hard; quiet input keeps it near linear.
    for (float amplitude : {4.0f, 0.05f})
    {
        // 3.3 ms at 48 kHz is 158.4 samples, a fractional delay.
        auto delay = makeDelay (48000.0, 3.3f, 0.95f, 0.8f);
        ReferenceDelay reference (48000.0, 3.3f, 0.95f, 0.8f);
        float worst = 0.0f;
        for (int block = 0; block < 100; ++block)
        {
            // Fifty blocks of noise are followed by fifty of silence, so the decaying tail is
            // compared too.
            auto buffer = testsupport::noise (2, 480, block < 50 ? amplitude : 0.0f, block);
            auto expected = buffer;
            delay->process (buffer);
            for (int i = 0; i < 480; ++i)
            {
                float l = expected.getSample (0, i), r = expected.getSample (1, i);
                reference.process (l, r);
                worst =
                    std::max ({worst, std::abs (l - buffer.getSample (0, i)), std::abs (r - buffer.getSample (1, i))});
            }
        }
        // The tolerance scales with the drive: 8e-5 at amplitude 4 and 2e-5 at 0.05.
        EXPECT_LT (worst, 2e-5f * std::max (1.0f, amplitude)) << "amplitude " << amplitude;
    }
}

TEST (Delay, LongRunAtHighFeedbackStaysWithinAMillionthOfTheExponentialTanh)
{
    for (float amplitude : {0.5f, 2.0f})
    {
        auto delay = makeDelay (48000.0, 250.0f, 0.95f, 0.5f);
        ReferenceDelay reference (48000.0, 250.0f, 0.95f, 0.5f);
        reference.exponentialTanh = true;
        float worstAtTheEnd = 0.0f;
        // 3000 blocks of 480 samples is 1,440,000 samples; only the last block is compared, so
        // error that builds up over the run shows there.
        const int blocks = 3000; // 30 s
        for (int block = 0; block < blocks; ++block)
        {
            auto buffer = testsupport::noise (2, 480, amplitude, block);
            auto expected = buffer;
            delay->process (buffer);
            for (int i = 0; i < 480; ++i)
            {
                float l = expected.getSample (0, i), r = expected.getSample (1, i);
                reference.process (l, r);
                if (block == blocks - 1)
                    worstAtTheEnd = std::max ({worstAtTheEnd, std::abs (l - buffer.getSample (0, i)),
                                               std::abs (r - buffer.getSample (1, i))});
            }
        }
        EXPECT_LE (worstAtTheEnd, 1.0e-6f) << "amplitude " << amplitude;
    }
}

TEST (Delay, WithoutFeedbackTheEchoIsTheFrameworkLinesToTheBit)
{
    // 2000 ms is 96000 samples, and 250 blocks give 120000, so even the longest echo appears. With
    // feedback 0 the feedback term is tanh of zero, so outputs must match exactly.
    for (float timeMs : {3.3f, 10.0f, 333.3f, 2000.0f})
    {
        auto delay = makeDelay (48000.0, timeMs, 0.0f, 0.7f);
        ReferenceDelay reference (48000.0, timeMs, 0.0f, 0.7f);
        for (int block = 0; block < 250; ++block)
        {
            auto buffer = testsupport::noise (2, 480, 1.0f, block);
            auto expected = buffer;
            delay->process (buffer);
            for (int i = 0; i < 480; ++i)
            {
                float l = expected.getSample (0, i), r = expected.getSample (1, i);
                reference.process (l, r);
                ASSERT_EQ (l, buffer.getSample (0, i)) << timeMs << " ms, block " << block;
                ASSERT_EQ (r, buffer.getSample (1, i)) << timeMs << " ms, block " << block;
            }
        }
    }
}

TEST (Delay, UnusableSampleRateKeepsTheLastValidOne)
{
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        auto delay = makeDelay (48000.0, 10.0f, 0.5f, 1.0f);
        // A rejected rate must keep the rate, the capacity and the 480-sample echo of the earlier
        // valid prepare.
        delay->prepare (bad, 512);
        EXPECT_EQ (delay->sampleRate, 48000.0);
        EXPECT_EQ (delay->getMaximumDelayInSamples(), 98400);
        auto buffer = testsupport::impulse (2, 1000, 0);
        delay->process (buffer);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 480), 1.0f) << bad;
        EXPECT_TRUE (testsupport::allFiniteAndNormal (buffer));
    }
}
} // namespace
