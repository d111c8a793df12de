#include "engine/ReverbNetwork.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
constexpr short combTunings[ReverbNetwork::numCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr short allPassTunings[ReverbNetwork::numAllPasses] = {556, 441, 341, 225};
constexpr int stereoSpread = 23;
constexpr float wetScaleFactor = 3.0f;
constexpr float dryScaleFactor = 2.0f;
constexpr float roomScaleFactor = 0.28f;
constexpr float roomOffset = 0.7f;
constexpr float dampScaleFactor = 0.4f;
constexpr double smoothTime = 0.01;

// The framework's guard against denormals, which also rounds away the smallest values;
// the results depend on it, so it stays.
inline float undenormalise (float x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
    return x;
}

inline __m128 undenormalise (__m128 x) noexcept
{
    const __m128 tenth = _mm_set1_ps (0.1f);
    return _mm_sub_ps (_mm_add_ps (x, tenth), tenth);
}

inline __m128 magnitude (__m128 x) noexcept
{
    return _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
}

bool isFrozen (float freezeMode) noexcept
{
    return freezeMode >= 0.5f;
}

inline float allPassStep (float* slot, float input, float& peak) noexcept
{
    const float buffered = *slot;
    const float temp = undenormalise (input + buffered * 0.5f);
    *slot = temp;
    peak = std::max (peak, std::abs (temp));
    return buffered - input;
}
} // namespace

ReverbNetwork::ReverbNetwork()
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void ReverbNetwork::setParameters (const Parameters& newParams) noexcept
{
    const float wet = newParams.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParams.dryLevel * dryScaleFactor);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParams.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParams.width));
    gain = isFrozen (newParams.freezeMode) ? 0.0f : 0.015f;
    parameters = newParams;
    updateDamping();
}

void ReverbNetwork::updateDamping() noexcept
{
    if (isFrozen (parameters.freezeMode))
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (parameters.damping * dampScaleFactor);
        feedback.setTargetValue (parameters.roomSize * roomScaleFactor + roomOffset);
    }
}

void ReverbNetwork::setSampleRate (double sampleRate)
{
    const int intSampleRate = (int)sampleRate;
    const auto lengthFor = [intSampleRate] (int tuning) { return std::max (1, (intSampleRate * tuning) / 44100); };

    // A buffer keeps its position when its length stays, as the framework's does.
    int total = 0;
    const auto place = [&total] (Line& line, int size)
    {
        if (size != line.size)
            line.index = 0;
        line.size = size;
        line.start = total;
        total += size;
    };
    for (int c = 0; c < numChannels; ++c)
    {
        for (int j = 0; j < numCombs; ++j)
            place (combs[combLane (c, j)], lengthFor (combTunings[j] + c * stereoSpread));
        for (int j = 0; j < numAllPasses; ++j)
            place (allPasses[c][j], lengthFor (allPassTunings[j] + c * stereoSpread));
    }
    storage.assign ((size_t)total, 0.0f);

    longestBuffer = 0;
    for (const auto& line : combs)
        longestBuffer = std::max (longestBuffer, line.size);
    for (const auto& channel : allPasses)
        for (const auto& line : channel)
            longestBuffer = std::max (longestBuffer, line.size);

    for (auto* value : {&damping, &feedback, &dryGain, &wetGain1, &wetGain2})
        value->reset (sampleRate, smoothTime);
    reset();
}

void ReverbNetwork::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
    std::fill (std::begin (combLast), std::end (combLast), 0.0f);
    meter.clear();
}

void ReverbNetwork::advance (Line& line, int samples) noexcept
{
    line.index += samples;
    if (line.index >= line.size)
        line.index -= line.size;
}

int ReverbNetwork::samplesBeforeWrap (int numSamples) const noexcept
{
    int run = numSamples;
    for (const auto& line : combs)
        run = std::min (run, line.size - line.index);
    for (const auto& channel : allPasses)
        for (const auto& line : channel)
            run = std::min (run, line.size - line.index);
    return run;
}

void ReverbNetwork::processStereo (float* const left, float* const right, const int numSamples) noexcept
{
    float* const base = storage.data();
    __m128 last[numCombLanes / 4];
    for (int k = 0; k < numCombLanes / 4; ++k)
        last[k] = _mm_load_ps (combLast + 4 * k);
    __m128 combPeak = _mm_setzero_ps();
    float allPassPeak = 0.0f;

    for (int i = 0; i < numSamples;)
    {
        // No buffer wraps within a run, so every lane reads and writes at its own start
        // plus the run's position.
        const int run = samplesBeforeWrap (numSamples - i);
        float* comb[numCombLanes];
        for (int l = 0; l < numCombLanes; ++l)
            comb[l] = base + combs[l].start + combs[l].index;
        float* apL[numAllPasses];
        float* apR[numAllPasses];
        for (int j = 0; j < numAllPasses; ++j)
        {
            apL[j] = base + allPasses[0][j].start + allPasses[0][j].index;
            apR[j] = base + allPasses[1][j].start + allPasses[1][j].index;
        }

        for (int t = 0; t < run; ++t, ++i)
        {
            const float input = (left[i] + right[i]) * gain;
            const float damp = damping.getNextValue();
            const float feedbackLevel = feedback.getNextValue();
            const __m128 in = _mm_set1_ps (input);
            const __m128 keep = _mm_set1_ps (damp);
            const __m128 take = _mm_set1_ps (1.0f - damp);
            const __m128 fb = _mm_set1_ps (feedbackLevel);

            // The channel sums add comb 0 to comb 7 in order, as the framework does.
            __m128 sums = _mm_setzero_ps();
            for (int k = 0; k < numCombLanes / 4; ++k)
            {
                float** lane = comb + 4 * k;
                const __m128 out = _mm_setr_ps (lane[0][t], lane[1][t], lane[2][t], lane[3][t]);
                last[k] = undenormalise (_mm_add_ps (_mm_mul_ps (out, take), _mm_mul_ps (last[k], keep)));
                const __m128 temp = undenormalise (_mm_add_ps (in, _mm_mul_ps (last[k], fb)));
                alignas (16) float written[4];
                _mm_store_ps (written, temp);
                lane[0][t] = written[0];
                lane[1][t] = written[1];
                lane[2][t] = written[2];
                lane[3][t] = written[3];
                combPeak = _mm_max_ps (combPeak, magnitude (temp));
                sums = _mm_add_ps (sums, out);
                sums = _mm_add_ps (sums, _mm_movehl_ps (out, out));
            }
            float outL = _mm_cvtss_f32 (sums);
            float outR = _mm_cvtss_f32 (_mm_shuffle_ps (sums, sums, _MM_SHUFFLE (1, 1, 1, 1)));

            for (int j = 0; j < numAllPasses; ++j)
            {
                outL = allPassStep (apL[j] + t, outL, allPassPeak);
                outR = allPassStep (apR[j] + t, outR, allPassPeak);
            }

            const float dry = dryGain.getNextValue();
            const float wet1 = wetGain1.getNextValue();
            const float wet2 = wetGain2.getNextValue();
            left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
            right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
        }

        for (auto& line : combs)
            advance (line, run);
        for (auto& channel : allPasses)
            for (auto& line : channel)
                advance (line, run);
    }

    for (int k = 0; k < numCombLanes / 4; ++k)
        _mm_store_ps (combLast + 4 * k, last[k]);
    alignas (16) float peaks[4];
    _mm_store_ps (peaks, combPeak);
    meter.endBlock (std::max ({peaks[0], peaks[1], peaks[2], peaks[3], allPassPeak}), numSamples);
}

void ReverbNetwork::processMono (float* const samples, const int numSamples) noexcept
{
    float* const base = storage.data();
    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float input = samples[i] * gain;
        float output = 0.0f;
        const float damp = damping.getNextValue();
        const float feedbackLevel = feedback.getNextValue();

        for (int j = 0; j < numCombs; ++j)
        {
            const int l = combLane (0, j);
            Line& line = combs[l];
            float* slot = base + line.start + line.index;
            const float out = *slot;
            combLast[l] = undenormalise (out * (1.0f - damp) + combLast[l] * damp);
            const float temp = undenormalise (input + combLast[l] * feedbackLevel);
            *slot = temp;
            peak = std::max (peak, std::abs (temp));
            advance (line, 1);
            output += out;
        }
        for (auto& line : allPasses[0])
        {
            output = allPassStep (base + line.start + line.index, output, peak);
            advance (line, 1);
        }

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        samples[i] = output * wet1 + samples[i] * dry;
    }
    meter.endBlock (peak, numSamples);
}
} // namespace vesk
