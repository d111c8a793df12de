#pragma once

#include "engine/TailMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vesk
{
// The framework's reverb network (eight damped combs per channel in parallel, then four
// all-passes in series), sample for sample the same results, with the combs of both
// channels computed side by side in vector lanes. It also follows how loud a signal its
// buffers still hold.
class ReverbNetwork
{
public:
    using Parameters = juce::Reverb::Parameters;

    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int numChannels = 2;
    static constexpr int numCombLanes = numCombs * numChannels;

    ReverbNetwork();

    void setParameters (const Parameters& newParams) noexcept;
    const Parameters& getParameters() const noexcept { return parameters; }
    // Sizes and clears the buffers; allocates, so never on the audio thread.
    void setSampleRate (double sampleRate);
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    // True while the buffers may hold a value at or above the silence floor.
    bool holdsSignal() const noexcept { return meter.holdsSignal (longestBuffer); }

private:
    // Comb j of channel c sits in lane 4 * (j / 2) + 2 * (j % 2) + c, so each group of four
    // lanes holds two combs of each channel and the channel sums run in the two low lanes.
    static constexpr int combLane (int channel, int comb) noexcept { return 4 * (comb / 2) + 2 * (comb % 2) + channel; }

    struct Line
    {
        int start = 0;
        int size = 0;
        int index = 0;
    };

    void updateDamping() noexcept;
    void advance (Line& line, int samples) noexcept;
    int combSamplesBeforeWrap (int numSamples) const noexcept;

    Parameters parameters;
    float gain = 0.015f;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    std::vector<float> storage;
    Line combs[numCombLanes];
    Line allPasses[numChannels][numAllPasses];
    alignas (16) float combLast[numCombLanes] = {};
    int longestBuffer = 0;
    TailMeter meter;
};
} // namespace vesk
