/*
 * Builds test audio blocks (seeded noise and single impulses) and compares or measures them:
 * checks that every sample is finite and not subnormal, finds the peak, and compares bit for bit.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace testsupport
{
// A block of reproducible white noise in [-amplitude, amplitude].
inline juce::AudioBuffer<float> noise (int channels, int samples, float amplitude = 1.0f, juce::int64 seed = 1)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // A fixed seed gives the same samples on every run. Because nextFloat lies in [0, 1), each
    // sample lies in [-amplitude, amplitude).
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

inline juce::AudioBuffer<float> impulse (int channels, int samples, int channel = 0, float value = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // A new AudioBuffer's contents are undefined, so it must be cleared before the one impulse
    // sample is set.
    buffer.clear();
    buffer.setSample (channel, 0, value);
    return buffer;
}

// True when every sample is finite and either zero or a normal number.
inline bool allFiniteAndNormal (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = buffer.getSample (c, i);
            // Zero passes. Any non-zero subnormal, infinity or NaN fails.
            if (!std::isfinite (x) || (x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL))
                return false;
        }
    return true;
}

inline bool sameChannel (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b,
                         int channelB)
{
    // memcmp compares bits, so 0.0f and -0.0f differ, while two NaNs with the same bits match.
    return a.getNumSamples() == b.getNumSamples() &&
           std::memcmp (a.getReadPointer (channelA), b.getReadPointer (channelB),
                        sizeof (float) * (size_t)a.getNumSamples()) == 0;
}

// Bit-identical buffers.
inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (!sameChannel (a, c, b, c))
            return false;
    return true;
}

// A negative end means the buffer's end. For samples {0.2, -0.5} the result is 0.5, and an empty
// range gives 0.
inline float peak (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int end = -1)
{
    if (end < 0)
        end = buffer.getNumSamples();
    float m = 0.0f;
    for (int i = start; i < end; ++i)
        m = std::max (m, std::abs (buffer.getSample (channel, i)));
    return m;
}
} // namespace testsupport
