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

    const int numChannels = std::min (buffer.getNumChannels(), numStateChannels);
    const int numSamples = buffer.getNumSamples();
    for (int c = 0; c < numChannels; ++c)
    {
        float* data = buffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            data[i] = svf.processSample (c, data[i]);
    }
    svf.snapToZero();
}
} // namespace vesk
