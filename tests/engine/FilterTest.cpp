/*
 * Checks the state-variable filter wrapper: choosing a type by index, limiting the applied cutoff
 * below Nyquist, which bands each type passes, how many channels it filters, bypass, and keeping
 * the last usable sample rate. Each test builds a filter through makeFilter, runs process on a
 * buffer, then reads either the inner svf or the output samples.
 */
#include "engine/Filter.h"

#include "support/AudioBuffers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using SvfType = juce::dsp::StateVariableTPTFilterType;

// Marks the coefficients dirty after setting cutoff and resonance so the first process call pushes
// them into svf; CutoffIsLimitedToJustBelowNyquist checks that process clears the flag again.
vesk::Filter makeFilter (double sampleRate, int type, float cutoff, float resonance = 0.707f)
{
    vesk::Filter filter;
    filter.prepare (sampleRate, 512);
    filter.enabled = true;
    filter.setType (type);
    filter.cutoff = cutoff;
    filter.resonance = resonance;
    filter.coefficientsDirty = true;
    return filter;
}

// RMS from start to the end of the buffer, so a caller can skip the filter's settling at the head.
float rms (const juce::AudioBuffer<float>& buffer, int channel, int start)
{
    return buffer.getRMSLevel (channel, start, buffer.getNumSamples() - start);
}

// Unit-amplitude sine, the same on every channel; its RMS is sqrt(0.5), which the band test
// divides out.
juce::AudioBuffer<float> sine (int channels, int samples, double frequency, double sampleRate)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    return buffer;
}

TEST (Filter, TypeIndexFollowsTheChoiceOrder)
{
    const std::pair<int, SvfType> cases[] = {
        {0, SvfType::lowpass}, {1, SvfType::bandpass}, {2, SvfType::highpass},
        {3, SvfType::lowpass}, {-1, SvfType::lowpass},
    };
    for (const auto& [index, type] : cases)
    {
        vesk::Filter filter;
        // Starts from highpass so that the fallback to lowpass for 3 or -1 shows as a change
        // rather than a leftover default.
        filter.setType (2);
        filter.setType (index);
        EXPECT_EQ (filter.svf.getType(), type) << "index " << index;
    }
}

TEST (Filter, CutoffIsLimitedToJustBelowNyquist)
{
    struct Case
    {
        double sampleRate;
        float cutoff, applied;
    };
    // Each applied value is the smaller of the cutoff and 0.45 times the rate: 44100 × 0.45 =
    // 19845, 48000 × 0.45 = 21600 leaves 20000 alone, and 8000 × 0.45 = 3600.
    const Case cases[] = {
        {44100.0, 20000.0f, 19845.0f},
        {48000.0, 20000.0f, 20000.0f},
        {44100.0, 1000.0f, 1000.0f},
        {8000.0, 5000.0f, 3600.0f},
    };
    for (const auto& c : cases)
    {
        auto filter = makeFilter (c.sampleRate, 0, c.cutoff);
        juce::AudioBuffer<float> buffer (2, 16);
        buffer.clear();
        filter.process (buffer);
        EXPECT_FLOAT_EQ (filter.svf.getCutoffFrequency(), c.applied) << c.sampleRate << " Hz";
        EXPECT_FALSE (filter.coefficientsDirty);
    }
}

TEST (Filter, PassesAndStopsBandsByType)
{
    constexpr double rate = 48000.0;
    struct Case
    {
        int type;
        double frequency;
        bool passes;
    };
    const Case cases[] = {
        {0, 100.0, true},   {0, 10000.0, false}, {2, 100.0, false},
        {2, 10000.0, true}, {1, 1000.0, true},   {1, 10000.0, false},
    };
    for (const auto& c : cases)
    {
        auto filter = makeFilter (rate, c.type, 1000.0f);
        // 9600 samples is 0.2 s at 48 kHz; only the second half is measured, after the filter has
        // settled.
        auto buffer = sine (2, 9600, c.frequency, rate);
        filter.process (buffer);
        // Gain relative to the input amplitude: a fully passed sine keeps RMS 0.707 and gives 1.
        // The cutoff is 1000 Hz, so 100 Hz and 10000 Hz lie a decade either side of it.
        const float gain = rms (buffer, 0, 4800) / std::sqrt (0.5f);
        if (c.passes)
            EXPECT_GT (gain, 0.7f) << "type " << c.type << " at " << c.frequency << " Hz";
        else
            EXPECT_LT (gain, 0.12f) << "type " << c.type << " at " << c.frequency << " Hz";
    }
}

TEST (Filter, FiltersAtMostTheTwoChannelsItHasStateFor)
{
    auto filter = makeFilter (48000.0, 0, 200.0f);
    auto buffer = testsupport::noise (3, 512);
    // All three channels carry the same noise, so any difference in output comes from the filter's
    // per-channel state or from channel 2 being left alone.
    buffer.copyFrom (1, 0, buffer, 0, 0, 512);
    buffer.copyFrom (2, 0, buffer, 0, 0, 512);
    const auto input = buffer;
    filter.process (buffer);

    EXPECT_LT (rms (buffer, 0, 0), 0.5f * rms (input, 0, 0));
    // Each channel has its own state: identical inputs give identical outputs.
    EXPECT_TRUE (testsupport::sameChannel (buffer, 0, buffer, 1));
    EXPECT_TRUE (testsupport::sameChannel (buffer, 2, input, 2));
}

TEST (Filter, DisabledPassesUnchanged)
{
    auto filter = makeFilter (48000.0, 0, 200.0f);
    filter.enabled = false;
    auto buffer = testsupport::noise (2, 128);
    const auto input = buffer;
    filter.process (buffer);
    EXPECT_TRUE (testsupport::identical (buffer, input));
}

TEST (Filter, UnusableSampleRateKeepsTheLastValidOne)
{
    for (double bad :
         {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        // Resonance 10 and a cutoff near the limit make a broken rate show up as non-finite
        // output; 20000 is under 0.45 × 96000 = 43200, so it stays as set.
        auto filter = makeFilter (96000.0, 0, 20000.0f, 10.0f);
        filter.prepare (bad, 512);
        EXPECT_EQ (filter.sampleRate, 96000.0) << bad;
        auto buffer = testsupport::noise (2, 2048);
        filter.process (buffer);
        EXPECT_FLOAT_EQ (filter.svf.getCutoffFrequency(), 20000.0f);
        EXPECT_TRUE (testsupport::allFiniteAndNormal (buffer)) << bad;
    }
}
} // namespace
