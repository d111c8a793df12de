#include "engine/TptFilter.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
struct Outputs
{
    float lowPass, bandPass, highPass;
};

// One step, with the framework's operations in the framework's order.
inline Outputs step (float x, float& s1, float& s2, float g, float h, float R2) noexcept
{
    const float yHP = h * (x - s1 * (g + R2) - s2);
    const float yBP = yHP * g + s1;
    s1 = yHP * g + yBP;
    const float yLP = yBP * g + s2;
    s2 = yBP * g + yLP;
    return {yLP, yBP, yHP};
}

template <TptFilter::Type type> inline float select (const Outputs& y) noexcept
{
    if constexpr (type == TptFilter::Type::bandpass)
        return y.bandPass;
    else if constexpr (type == TptFilter::Type::highpass)
        return y.highPass;
    else
        return y.lowPass;
}

template <TptFilter::Type type>
void runStereo (float* left, float* right, int numSamples, float* s1, float* s2, float g, float h, float R2) noexcept
{
    // Both recursions in one pass: they are independent, so the processor can work on one
    // while the other waits for its previous sample.
    float l1 = s1[0], l2 = s2[0], r1 = s1[1], r2 = s2[1];
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = select<type> (step (left[i], l1, l2, g, h, R2));
        right[i] = select<type> (step (right[i], r1, r2, g, h, R2));
    }
    s1[0] = l1;
    s2[0] = l2;
    s1[1] = r1;
    s2[1] = r2;
}

template <TptFilter::Type type>
void runMono (float* samples, int numSamples, float& s1, float& s2, float g, float h, float R2) noexcept
{
    float a = s1, b = s2;
    for (int i = 0; i < numSamples; ++i)
        samples[i] = select<type> (step (samples[i], a, b, g, h, R2));
    s1 = a;
    s2 = b;
}
} // namespace

void TptFilter::setCutoffFrequency (float newFrequencyHz) noexcept
{
    if (!std::isfinite (newFrequencyHz))
        return;
    cutoffFrequency = std::max (newFrequencyHz, lowestCutoff);
    update();
}

void TptFilter::setResonance (float newResonance) noexcept
{
    if (!std::isfinite (newResonance))
        return;
    resonance = std::clamp (newResonance, lowestResonance, highestResonance);
    update();
}

void TptFilter::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    jassert (spec.sampleRate > 0.0);
    jassert (spec.numChannels <= (juce::uint32)numChannels);
    sampleRate = spec.sampleRate;
    reset();
    update();
}

void TptFilter::reset() noexcept
{
    std::fill (std::begin (s1), std::end (s1), 0.0f);
    std::fill (std::begin (s2), std::end (s2), 0.0f);
}

void TptFilter::snapToZero() noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        float a = s1[c], b = s2[c];
        juce::dsp::util::snapToZero (a);
        juce::dsp::util::snapToZero (b);
        if (a == 0.0f && b == 0.0f)
            s1[c] = s2[c] = 0.0f;
    }
}

float TptFilter::processSample (int channel, float inputValue) noexcept
{
    jassert (channel >= 0 && channel < numChannels);
    const auto y = step (inputValue, s1[channel], s2[channel], g, h, R2);
    switch (filterType)
    {
        case Type::bandpass:
            return y.bandPass;
        case Type::highpass:
            return y.highPass;
        case Type::lowpass:
        default:
            return y.lowPass;
    }
}

void TptFilter::processStereo (float* left, float* right, int numSamples) noexcept
{
    switch (filterType)
    {
        case Type::bandpass:
            runStereo<Type::bandpass> (left, right, numSamples, s1, s2, g, h, R2);
            break;
        case Type::highpass:
            runStereo<Type::highpass> (left, right, numSamples, s1, s2, g, h, R2);
            break;
        case Type::lowpass:
        default:
            runStereo<Type::lowpass> (left, right, numSamples, s1, s2, g, h, R2);
            break;
    }
}

void TptFilter::processMono (float* samples, int numSamples) noexcept
{
    switch (filterType)
    {
        case Type::bandpass:
            runMono<Type::bandpass> (samples, numSamples, s1[0], s2[0], g, h, R2);
            break;
        case Type::highpass:
            runMono<Type::highpass> (samples, numSamples, s1[0], s2[0], g, h, R2);
            break;
        case Type::lowpass:
        default:
            runMono<Type::lowpass> (samples, numSamples, s1[0], s2[0], g, h, R2);
            break;
    }
}

// With silent input the step maps the state through (1 + gA)(1 - gA)^-1, where
// A = [[-R2, -1], [1, 0]] is the circuit's matrix: A + A^T is never positive, so no step
// lengthens the state vector (s1, s2), and the band- and low-pass outputs, (1 - gA)^-1 (s1, s2),
// are no longer than it either. The high-pass output is then -(R2 * band + low), at most
// sqrt (R2^2 + 1) times that length.
float TptFilter::heldLevel() const noexcept
{
    const float left = std::sqrt (s1[0] * s1[0] + s2[0] * s2[0]);
    const float right = std::sqrt (s1[1] * s1[1] + s2[1] * s2[1]);
    const float length = left >= right || left != left ? left : right; // a NaN of either stays
    return filterType == Type::highpass ? length * std::sqrt (R2 * R2 + 1.0f) : length;
}

// The cutoff is limited here rather than in its setter because the sample rate may change after it.
void TptFilter::update() noexcept
{
    const double cutoff = std::min (static_cast<double> (cutoffFrequency), highestCutoffRatio * sampleRate);
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
    R2 = static_cast<float> (1.0 / resonance);
    h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
}
} // namespace vesk
