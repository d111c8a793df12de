#include "engine/BitCrush.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
inline float quantise (float x, float levels) noexcept
{
    return std::round (x * levels) / levels;
}
} // namespace

void BitCrush::prepare (double, int)
{
    reset();
}

void BitCrush::reset()
{
    std::fill (std::begin (heldValues), std::end (heldValues), 0.0f);
    holdCounter = 0.0f;
}

void BitCrush::process (juce::AudioBuffer<float>& buffer)
{
    if (!enabled)
        return;

    const float lv = levels;
    const float wet = mix;
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int held = std::min (numChannels, maxHeldChannels);
    float* const* channels = buffer.getArrayOfWritePointers();

    if (held == 2)
    {
        // The usual stereo case, with the channel loop unrolled.
        float* left = channels[0];
        float* right = channels[1];
        float h0 = heldValues[0], h1 = heldValues[1], counter = holdCounter;
        for (int i = 0; i < numSamples; ++i)
        {
            const float x0 = left[i], x1 = right[i];
            counter += 1.0f;
            if (counter >= rateReduce)
            {
                counter -= rateReduce;
                h0 = quantise (x0, lv);
                h1 = quantise (x1, lv);
            }
            left[i] = (h0 - x0) * wet + x0;
            right[i] = (h1 - x1) * wet + x1;
        }
        heldValues[0] = h0;
        heldValues[1] = h1;
        holdCounter = counter;
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            holdCounter += 1.0f;
            if (holdCounter >= rateReduce)
            {
                holdCounter -= rateReduce;
                for (int c = 0; c < held; ++c)
                    heldValues[c] = quantise (channels[c][i], lv);
            }
            for (int c = 0; c < held; ++c)
            {
                const float x = channels[c][i];
                channels[c][i] = (heldValues[c] - x) * wet + x;
            }
        }
    }

    for (int c = held; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = channels[c][i];
            channels[c][i] = (quantise (x, lv) - x) * wet + x;
        }
}
} // namespace vesk
