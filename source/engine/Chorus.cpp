#include "engine/Chorus.h"

#include "engine/SampleRate.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
inline float readRing (const float* ring, int writeIndex, float delay) noexcept
{
    float pos = (float)writeIndex - delay;
    if (pos < 0.0f)
    {
        pos += (float)Chorus::ringSize;
        // A position a hair behind the write index rounds up to the ring size itself in
        // single precision, which would index past the ring's end; it is position 0.
        if (pos >= (float)Chorus::ringSize)
            pos = 0.0f;
    }
    const int i0 = (int)pos;
    const int i1 = i0 == Chorus::ringSize - 1 ? 0 : i0 + 1;
    return ring[i0] + (ring[i1] - ring[i0]) * (pos - (float)i0);
}
} // namespace

void Chorus::prepare (double newSampleRate, int)
{
    sampleRate = validSampleRate (newSampleRate, sampleRate);
    reset();
}

void Chorus::reset()
{
    clearSignal();
    phase = 0.0;
    writeIndex = 0;
}

void Chorus::clearSignal() noexcept
{
    std::fill (std::begin (ringL), std::end (ringL), 0.0f);
    std::fill (std::begin (ringR), std::end (ringR), 0.0f);
    meter.clear();
}

void Chorus::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    if (!enabled || buffer.getNumChannels() < 2 || numSamples < 1)
        return;

    meter.endBlock (std::max (buffer.getMagnitude (0, 0, numSamples), buffer.getMagnitude (1, 0, numSamples)),
                    numSamples);

    const float base = 0.007f * (float)sampleRate;
    const float swing = 3.0f * depth * 0.001f * (float)sampleRate;
    const double inc = (double)rate / sampleRate;
    const float wet = mix;
    const float dry = 1.0f - mix;

    // The sweep sine comes from a rotating phasor rather than a sine call per sample: it
    // starts each block from the exact phase and is rotated by the per-sample increment.
    // sin (2 pi (phase + 0.25)) is the phasor's cosine.
    const double twoPi = juce::MathConstants<double>::twoPi;
    double s = std::sin (twoPi * phase), c = std::cos (twoPi * phase);
    const double rotS = std::sin (twoPi * inc), rotC = std::cos (twoPi * inc);

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    int w = writeIndex;
    double ph = phase;

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i], inR = right[i];
        ringL[w] = inL;
        ringR[w] = inR;

        const float dL = std::clamp ((float)s * swing + base, 1.0f, (float)(ringSize - 2));
        const float dR = std::clamp ((float)c * swing + base, 1.0f, (float)(ringSize - 2));
        const float readL = readRing (ringL, w, dL);
        const float readR = readRing (ringR, w, dR);

        const double nextS = s * rotC + c * rotS;
        c = c * rotC - s * rotS;
        s = nextS;
        ph += inc;
        if (ph >= 1.0)
            ph -= 1.0;
        w = (w + 1) & (ringSize - 1);

        left[i] = inL * dry + readL * wet;
        right[i] = inR * dry + readR * wet;
    }
    phase = ph;
    writeIndex = w;
}
} // namespace vesk
