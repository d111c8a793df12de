/*
 * Quantises each sample to steps of 1/levels and, on channels with a hold slot, repeats each
 * quantised value until the hold counter passes rateReduce, then blends the result with the dry
 * sample by mix, in place. Up to maxHeldChannels channels share one counter and keep their held
 * values across blocks. Channels beyond that are quantised on every sample with no hold. prepare
 * and reset clear the hold state; holdsSignal and clearSignal look at or clear only the held
 * values.
 */
#include "engine/BitCrush.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
// std::round (halves away from zero) without its library call, which was the crusher's
// largest cost. Magnitudes of 2^23 and more, infinities and NaN are whole already.
inline float roundHalfAway (float v) noexcept
{
    // The test is negated so NaN also returns here, and it keeps the int cast below within range.
    if (!(std::abs (v) < 8388608.0f))
        return v;
    const float whole = (float)(int)v; // truncated; exact below 2^23
    const float frac = v - whole;      // exact
    // Halves move away from zero: 2.5 gives whole 2, frac 0.5, so 3; -2.5 gives whole -2, frac
    // -0.5, so -3.
    const float r = whole + (frac >= 0.5f ? 1.0f : (frac <= -0.5f ? -1.0f : 0.0f));
    return std::copysign (r, v); // -0.3 rounds to -0, as std::round does
}

inline float quantise (float x, float levels) noexcept
{
    // With levels 4, x = 0.3 gives 1.2, which rounds to 1, so 0.25.
    return roundHalfAway (x * levels) / levels;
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

bool BitCrush::holdsSignal() const noexcept
{
    return std::any_of (std::begin (heldValues), std::end (heldValues),
                        [] (float v) { return !(std::abs (v) < TailMeter::silenceFloor); });
}

void BitCrush::clearSignal() noexcept
{
    // Unlike reset, the hold counter is kept, so the hold rhythm runs on.
    std::fill (std::begin (heldValues), std::end (heldValues), 0.0f);
}

void BitCrush::process (juce::AudioBuffer<float>& buffer)
{
    if (!enabled)
        return;

    const float lv = levels;
    const float wet = mix;
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    // Channels past the held slots go through the unheld loop at the end.
    const int held = std::min (numChannels, maxHeldChannels);
    float* const* channels = buffer.getArrayOfWritePointers();

    if (held == 2)
    {
        // The usual stereo case, with the channel loop unrolled.
        float* left = channels[0];
        float* right = channels[1];
        // Copied to locals and stored back after the loop, so the hold and counter carry over into
        // the next block.
        float h0 = heldValues[0], h1 = heldValues[1], counter = holdCounter;
        for (int i = 0; i < numSamples; ++i)
        {
            const float x0 = left[i], x1 = right[i];
            counter += 1.0f;
            // The counter keeps its fraction, so rateReduce 2.5 from 0 updates on the third and
            // fifth samples (counter 3 then 2.5), averaging every 2.5. rateReduce 1 updates on
            // every sample.
            if (counter >= rateReduce)
            {
                counter -= rateReduce;
                h0 = quantise (x0, lv);
                h1 = quantise (x1, lv);
            }
            // wet 0 leaves x as it was; wet 1 gives the held value.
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

    // No hold here: every sample is quantised afresh.
    for (int c = held; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = channels[c][i];
            channels[c][i] = (quantise (x, lv) - x) * wet + x;
        }
}
} // namespace vesk
