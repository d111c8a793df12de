#include "engine/Delay.h"

#include "engine/SampleRate.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
// tanh from a single exponential, much cheaper than the library's tanhf and never more
// than 2e-7 from the exact value. The clamp keeps the exponential finite (tanh (10) is 1
// in single precision).
inline float saturate (float x) noexcept
{
    const float e = std::exp (2.0f * std::clamp (x, -10.0f, 10.0f));
    return 1.0f - 2.0f / (e + 1.0f);
}
} // namespace

void Delay::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = validSampleRate (newSampleRate, sampleRate);
    const juce::dsp::ProcessSpec spec{sampleRate, (juce::uint32)std::max (maxBlockSize, 0), 1};

    const int maxDelay = (int)std::ceil (maxDelaySeconds * sampleRate);
    lineLength = maxDelay + 2;
    for (auto* line : {&lineL, &lineR})
    {
        line->setMaximumDelayInSamples (maxDelay);
        line->prepare (spec);
    }

    // Below 16 kHz an 8 kHz cutoff would sit at or above Nyquist and make the biquad
    // unstable, so the cutoff never exceeds 0.45 of the rate.
    const float cutoff = std::min (dampingCutoffHz, 0.45f * (float)sampleRate);
    auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, cutoff);
    dampL.coefficients = coefficients;
    dampR.coefficients = coefficients;
    dampL.prepare (spec);
    dampR.prepare (spec);
    reset();
}

void Delay::reset()
{
    lineL.reset();
    lineR.reset();
    dampL.reset();
    dampR.reset();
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

    const auto d = (float)((double)timeMs * 0.001 * sampleRate);
    lineL.setDelay (d);
    lineR.setDelay (d);

    const float fb = feedback;
    const float wet = mix;
    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float yL = lineL.popSample (0);
        const float yR = lineR.popSample (0);
        const float fL = saturate (dampL.processSample (yL) * fb);
        const float fR = saturate (dampR.processSample (yR) * fb);
        const float toL = inL + fR;
        lineL.pushSample (0, toL);
        if (right != nullptr)
        {
            const float inR = right[i];
            const float toR = inR + fL;
            lineR.pushSample (0, toR);
            left[i] = inL + yL * wet;
            right[i] = inR + yR * wet;
            peak = std::max ({peak, std::abs (toL), std::abs (toR)});
        }
        else
        {
            const float toR = inL + fL;
            lineR.pushSample (0, toR);
            left[i] = inL + yL * wet;
            peak = std::max ({peak, std::abs (toL), std::abs (toR)});
        }
    }
    meter.endBlock (peak, numSamples);
    dampL.snapToZero();
    dampR.snapToZero();
}
} // namespace vesk
