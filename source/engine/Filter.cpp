#include "engine/Filter.h"

#include "engine/SampleRate.h"

#include <algorithm>

namespace vesk
{
void Filter::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = validSampleRate (newSampleRate, sampleRate);
    svf.prepare ({sampleRate, (juce::uint32)std::max (maxBlockSize, 0), (juce::uint32)numStateChannels});
    coefficientsDirty = true;
}

void Filter::reset()
{
    svf.reset();
    outputPeak = 0.0f;
}

bool Filter::holdsSignal() const noexcept
{
    return !(outputPeak < TailMeter::silenceFloor);
}

void Filter::clearSignal() noexcept
{
    reset();
}

void Filter::setType (int type)
{
    using SvfType = juce::dsp::StateVariableTPTFilterType;
    svf.setType (type == bandPass ? SvfType::bandpass : type == highPass ? SvfType::highpass : SvfType::lowpass);
}

void Filter::process (juce::AudioBuffer<float>& buffer)
{
    if (!enabled)
        return;

    if (coefficientsDirty)
    {
        svf.setCutoffFrequency (std::min (cutoff, 0.45f * (float)sampleRate));
        svf.setResonance (resonance);
        coefficientsDirty = false;
    }

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() >= numStateChannels)
    {
        // Both channels in one pass: their recursions are independent, so the processor
        // can work on one while the other waits for its previous sample.
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = svf.processSample (0, left[i]);
            right[i] = svf.processSample (1, right[i]);
        }
    }
    else if (buffer.getNumChannels() == 1)
    {
        float* data = buffer.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
            data[i] = svf.processSample (0, data[i]);
    }
    svf.snapToZero();

    outputPeak = 0.0f;
    for (int c = 0; c < std::min (buffer.getNumChannels(), numStateChannels); ++c)
        outputPeak = std::max (outputPeak, buffer.getMagnitude (c, 0, numSamples));
}
} // namespace vesk
