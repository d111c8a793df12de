#include "engine/EffectsChain.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
enum ParamIndex
{
    bcEnabled,
    bcBitDepth,
    bcRateReduce,
    bcMix,
    fltEnabled,
    fltType,
    fltCutoff,
    fltResonance,
    chEnabled,
    chRate,
    chDepth,
    chMix,
    dlEnabled,
    dlTime,
    dlFeedback,
    dlMix,
    rvEnabled,
    rvSize,
    rvDamping,
    rvWidth,
    rvMix
};
// std::clamp lets a NaN through; a value that is not finite keeps the last one instead.
float clampFinite (float value, float lowest, float highest, float last) noexcept
{
    return std::isfinite (value) ? std::clamp (value, lowest, highest) : last;
}
} // namespace

void EffectsChain::prepare (double sampleRate, int maxBlockSize)
{
    bitCrush.prepare (sampleRate, maxBlockSize);
    filter.prepare (sampleRate, maxBlockSize);
    chorus.prepare (sampleRate, maxBlockSize);
    delay.prepare (sampleRate, maxBlockSize);
    reverb.prepare (sampleRate, maxBlockSize);
}

void EffectsChain::reset()
{
    bitCrush.reset();
    filter.reset();
    chorus.reset();
    delay.reset();
    reverb.reset();
    silent = false;
}

void EffectsChain::updateFromParams (juce::AudioProcessorValueTreeState& apvts)
{
    if (!paramsReady)
    {
        static const char* const ids[numParams] = {
            "bcEnabled",    "bcBitDepth", "bcRateReduce", "bcMix",   "fltEnabled", "fltType",   "fltCutoff",
            "fltResonance", "chEnabled",  "chRate",       "chDepth", "chMix",      "dlEnabled", "dlTime",
            "dlFeedback",   "dlMix",      "rvEnabled",    "rvSize",  "rvDamping",  "rvWidth",   "rvMix",
        };
        paramsReady = true;
        for (int i = 0; i < numParams; ++i)
        {
            paramValues[i] = apvts.getRawParameterValue (ids[i]);
            if (paramValues[i] == nullptr)
                paramsReady = false;
        }
        if (!paramsReady)
            return;
    }

    float v[numParams];
    for (int i = 0; i < numParams; ++i)
        v[i] = paramValues[i]->load (std::memory_order_relaxed);

    bitCrush.enabled = v[bcEnabled] > 0.5f;
    bitCrush.bitDepth = v[bcBitDepth];
    bitCrush.levels = std::pow (2.0f, v[bcBitDepth]);
    bitCrush.rateReduce = std::max (1.0f, v[bcRateReduce]);
    bitCrush.mix = v[bcMix];

    filter.enabled = v[fltEnabled] > 0.5f;
    filter.setType ((int)v[fltType]);
    filter.cutoff = clampFinite (v[fltCutoff] * cutoffScale, 20.0f, 20000.0f, filter.cutoff);
    filter.resonance = clampFinite (v[fltResonance], 0.1f, 10.0f, filter.resonance);
    filter.coefficientsDirty = true;

    chorus.enabled = v[chEnabled] > 0.5f;
    chorus.rate = v[chRate];
    chorus.depth = v[chDepth];
    chorus.mix = v[chMix];

    delay.enabled = v[dlEnabled] > 0.5f;
    delay.timeMs = v[dlTime];
    delay.feedback = v[dlFeedback];
    delay.mix = v[dlMix];

    reverb.enabled = v[rvEnabled] > 0.5f;
    reverb.size = v[rvSize];
    reverb.damping = v[rvDamping];
    reverb.width = v[rvWidth];
    reverb.mix = v[rvMix];
}

bool EffectsChain::anyEnabled() const noexcept
{
    return bitCrush.enabled || filter.enabled || chorus.enabled || delay.enabled || reverb.enabled;
}

bool EffectsChain::enabledEffectsHoldSignal() const noexcept
{
    return (bitCrush.enabled && bitCrush.holdsSignal()) || (filter.enabled && filter.holdsSignal()) ||
           (chorus.enabled && chorus.holdsSignal()) || (delay.enabled && delay.holdsSignal()) ||
           (reverb.enabled && reverb.holdsSignal());
}

// A disabled effect's tail above the floor is kept for when it is enabled again.
void EffectsChain::clearQuietTails() noexcept
{
    if (!bitCrush.holdsSignal())
        bitCrush.clearSignal();
    if (!filter.holdsSignal())
        filter.clearSignal();
    if (!chorus.holdsSignal())
        chorus.clearSignal();
    if (!delay.holdsSignal())
        delay.clearSignal();
    if (!reverb.holdsSignal())
        reverb.clearSignal();
}

void EffectsChain::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    // With every effect off the chain passes its input as it is.
    bool quietInput = false;
    if (!voicesSounding && anyEnabled())
    {
        float inputPeak = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            inputPeak = std::max (inputPeak, buffer.getMagnitude (c, 0, numSamples));
        quietInput = inputPeak < TailMeter::silenceFloor;
    }
    // Judged by what the effects hold before this block, so that every block put out is the
    // chain's full output and the cut falls on the first block boundary after the tails went
    // below the floor, whatever the block size.
    const bool cut = quietInput && !enabledEffectsHoldSignal();
    if (cut && !silent)
        clearQuietTails();
    // What little still comes in is dropped so the cleared effects stay clear.
    if (cut)
        buffer.clear();

    bitCrush.process (buffer);
    filter.process (buffer);

    if (!inputIsStereo && buffer.getNumChannels() > 1 && numSamples > 0 && !buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    chorus.process (buffer);
    delay.process (buffer);
    reverb.process (buffer);

    if (cut)
        buffer.clear();
    silent = cut;
}
} // namespace vesk
