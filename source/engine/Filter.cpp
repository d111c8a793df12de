/*
 * Wraps the two-channel TPT state-variable filter. prepare sets the rate and marks the
 * coefficients stale, and process refreshes them once, filters the buffer in place when enabled,
 * then flushes tiny state values to zero.
 */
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

bool Filter::holdsSignal() const noexcept
{
    // Written as a negated less-than so that a NaN held level still counts as holding a signal.
    return !(svf.heldLevel() < ringingFloor);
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
        // The cutoff is capped at 0.45 of the rate to stay under Nyquist: at 44100 Hz, a 20000 Hz
        // setting becomes 19845 Hz.
        svf.setCutoffFrequency (std::min (cutoff, 0.45f * (float)sampleRate));
        svf.setResonance (resonance);
        coefficientsDirty = false;
    }

    const int numSamples = buffer.getNumSamples();
    // Buffers with two or more channels filter only the first two; a mono buffer uses the mono
    // path; a buffer with no channels is left alone.
    if (buffer.getNumChannels() >= numStateChannels)
        svf.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (buffer.getNumChannels() == 1)
        svf.processMono (buffer.getWritePointer (0), numSamples);
    svf.snapToZero();
}
} // namespace vesk
