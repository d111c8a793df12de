#include "engine/Delay.h"

#include "engine/RationalTanh.h"
#include "engine/SampleRate.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
inline float lowPass (const float* c, float* s, float x) noexcept
{
    const float out = c[0] * x + s[0];
    s[0] = c[1] * x - c[3] * out + s[1];
    s[1] = c[2] * x - c[4] * out;
    return out;
}
} // namespace

void Delay::prepare (double newSampleRate, int)
{
    sampleRate = validSampleRate (newSampleRate, sampleRate);
    // Room for the longest delay and the sample the interpolation reads beyond it.
    const int maxDelay = (int)std::ceil (maxDelaySeconds * sampleRate);
    const auto length = (size_t)std::max (4, maxDelay + 1);
    lineL.assign (length, 0.0f);
    lineR.assign (length, 0.0f);

    // Below 16 kHz an 8 kHz cutoff would sit at or above Nyquist and make the biquad
    // unstable, so the cutoff never exceeds 0.45 of the rate.
    const float cutoff = std::min (dampingCutoffHz, 0.45f * (float)sampleRate);
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, cutoff);
    std::copy_n (coefficients->getRawCoefficients(), 5, dampCoefficients);
    reset();
}

void Delay::reset()
{
    std::fill (lineL.begin(), lineL.end(), 0.0f);
    std::fill (lineR.begin(), lineR.end(), 0.0f);
    position = 0;
    std::fill (std::begin (dampL), std::end (dampL), 0.0f);
    std::fill (std::begin (dampR), std::end (dampR), 0.0f);
    meter.clear();
}

void Delay::process (juce::AudioBuffer<float>& buffer)
{
    if (!enabled)
        return;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels < 1)
        return;

    const int length = (int)lineL.size();
    const float d = juce::jlimit (0.0f, (float)(length - 1), (float)((double)timeMs * 0.001 * sampleRate));
    const int whole = (int)std::floor (d);
    const float fraction = d - (float)whole;

    const float fb = feedback;
    const float wet = mix;
    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    float* const bufL = lineL.data();
    float* const bufR = lineR.data();
    int p = position;
    float peak = 0.0f;
    const float c[5] = {dampCoefficients[0], dampCoefficients[1], dampCoefficients[2], dampCoefficients[3],
                        dampCoefficients[4]};
    float sL[2] = {dampL[0], dampL[1]};
    float sR[2] = {dampR[0], dampR[1]};

    for (int i = 0; i < numSamples; ++i)
    {
        int i1 = p + whole;
        if (i1 >= length)
            i1 -= length;
        const int i2 = i1 + 1 == length ? 0 : i1 + 1;
        const float yL = bufL[i1] + fraction * (bufL[i2] - bufL[i1]);
        const float yR = bufR[i1] + fraction * (bufR[i2] - bufR[i1]);
        const float fL = rationalTanh (lowPass (c, sL, yL) * fb);
        const float fR = rationalTanh (lowPass (c, sR, yR) * fb);

        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;
        const float toL = inL + fR;
        const float toR = inR + fL;
        bufL[p] = toL;
        bufR[p] = toR;
        p = p == 0 ? length - 1 : p - 1;
        peak = std::max ({peak, std::abs (toL), std::abs (toR)});

        left[i] = inL + yL * wet;
        if (right != nullptr)
            right[i] = inR + yR * wet;
    }
    position = p;
    std::copy_n (sL, 2, dampL);
    std::copy_n (sR, 2, dampR);
    meter.endBlock (peak, numSamples);
    for (float* memory : {dampL, dampL + 1, dampR, dampR + 1})
        if (!(*memory < -1.0e-8f || *memory > 1.0e-8f))
            *memory = 0.0f;
}
} // namespace vesk
