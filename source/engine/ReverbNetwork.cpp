/*
 * Follows the framework's reverb. Each channel has eight damped feedback combs in parallel, whose
 * summed outputs pass through four all-passes in series. setSampleRate lays every delay line out
 * in one storage vector and restarts the smoothers; setParameters only sets targets, which move
 * once per sample. processStereo works in chunks of 256: it fills per-sample parameter arrays,
 * runs all sixteen comb lanes with SSE up to the nearest wrap, runs each channel's all-pass chain
 * in place, then mixes. processMono is the scalar path over channel 0's lines. Both report the
 * block's peak stored value to the meter.
 */
#include "engine/ReverbNetwork.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
// Comb lengths in samples at 44100 Hz; the right channel adds stereoSpread to each.
constexpr short combTunings[ReverbNetwork::numCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr short allPassTunings[ReverbNetwork::numAllPasses] = {556, 441, 341, 225};
constexpr int stereoSpread = 23;
// Scale factors as in the framework: wetLevel 0.2 becomes 0.6, and roomSize 0.5 becomes feedback
// 0.5 * 0.28 + 0.7 = 0.84.
constexpr float wetScaleFactor = 3.0f;
constexpr float dryScaleFactor = 2.0f;
constexpr float roomScaleFactor = 0.28f;
constexpr float roomOffset = 0.7f;
constexpr float dampScaleFactor = 0.4f;
// Parameter changes ramp over 10 ms.
constexpr double smoothTime = 0.01;

// The framework's guard against denormals, which also rounds away the smallest values;
// the results depend on it, so it stays.
inline float undenormalise (float x) noexcept
{
    // Adding and taking away 0.1 rounds tiny values to multiples of the float step near 0.1, so
    // 1e-9 comes back as 0.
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
    // Clearing the sign bit gives each lane's absolute value.
    return _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
}

bool isFrozen (float freezeMode) noexcept
{
    return freezeMode >= 0.5f;
}

inline float allPassStep (float* slot, float input, float& peak) noexcept
{
    // The slot holds the delayed value. It is replaced by input plus half of it, and the output is
    // the delayed value minus the input. peak tracks what is stored.
    const float buffered = *slot;
    const float temp = undenormalise (input + buffered * 0.5f);
    *slot = temp;
    peak = std::max (peak, std::abs (temp));
    return buffered - input;
}
} // namespace

ReverbNetwork::ReverbNetwork()
{
    // Lays out the buffers for 44100 Hz, so the network can run before any prepare.
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void ReverbNetwork::setParameters (const Parameters& newParams) noexcept
{
    const float wet = newParams.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParams.dryLevel * dryScaleFactor);
    // Width splits the wet level between the same side and the opposite side: wet 0.6 with width
    // 0.8 gives 0.54 and 0.06.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParams.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParams.width));
    // Frozen, the input gain is 0, so nothing new enters the loops.
    gain = isFrozen (newParams.freezeMode) ? 0.0f : 0.015f;
    parameters = newParams;
    updateDamping();
}

void ReverbNetwork::updateDamping() noexcept
{
    if (isFrozen (parameters.freezeMode))
    {
        damping.setTargetValue (0.0f);
        // Frozen, the combs run undamped at unity feedback, so the tail circulates unchanged.
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (parameters.damping * dampScaleFactor);
        // roomSize 0..1 maps to feedback 0.7..0.98.
        feedback.setTargetValue (parameters.roomSize * roomScaleFactor + roomOffset);
    }
}

void ReverbNetwork::setSampleRate (double sampleRate)
{
    const int intSampleRate = (int)sampleRate;
    // Lengths scale with the rate and truncate: comb 0 on the right is 1116 + 23 = 1139 at 44100,
    // and 48000 * 1139 / 44100 = 1239.7 becomes 1239. A length never falls below 1.
    const auto lengthFor = [intSampleRate] (int tuning) { return std::max (1, (intSampleRate * tuning) / 44100); };

    // A buffer keeps its position when its length stays, as the framework's does.
    int total = 0;
    const auto place = [&total] (Line& line, int size)
    {
        // A resized line restarts at 0, since its old index could lie past its new end.
        if (size != line.size)
            line.index = 0;
        line.size = size;
        // Lines sit back to back in storage, each at its own start offset.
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
    // The storage is zeroed even where a line keeps its index, so every tail is lost.
    storage.assign ((size_t)total, 0.0f);

    longestBuffer = 0;
    for (const auto& line : combs)
        longestBuffer = std::max (longestBuffer, line.size);
    for (const auto& channel : allPasses)
        for (const auto& line : channel)
            longestBuffer = std::max (longestBuffer, line.size);

    // In JUCE this reset also snaps each value to its target, so no ramp is left running.
    for (auto* value : {&damping, &feedback, &dryGain, &wetGain1, &wetGain2})
        value->reset (sampleRate, smoothTime);
    reset();
}

void ReverbNetwork::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
    // combLast holds each comb lane's low-pass state.
    std::fill (std::begin (combLast), std::end (combLast), 0.0f);
    meter.clear();
}

void ReverbNetwork::advance (Line& line, int samples) noexcept
{
    // A single subtraction is enough, because every caller keeps samples within size - index.
    line.index += samples;
    if (line.index >= line.size)
        line.index -= line.size;
}

int ReverbNetwork::combSamplesBeforeWrap (int numSamples) const noexcept
{
    // The run is cut at the nearest wrap among all sixteen comb lanes, so that each lane's slice
    // is contiguous: a lane at index 1100 of 1116 limits it to 16.
    int run = numSamples;
    for (const auto& line : combs)
        run = std::min (run, line.size - line.index);
    return run;
}

namespace
{
// Samples worked on together: the comb sums and the all-pass chain go through buffers of
// this length.
constexpr int chunkLength = 256;

// Writes the next `n` values of `value` to `out`; false when it holds still.
bool nextValues (juce::SmoothedValue<float>& value, float* out, int n) noexcept
{
    if (!value.isSmoothing())
    {
        // A value that holds still fills the array with its target; the false result lets the
        // caller treat the whole chunk as one setting.
        std::fill_n (out, n, value.getTargetValue());
        return false;
    }
    for (int t = 0; t < n; ++t)
        out[t] = value.getNextValue();
    return true;
}

inline void combStep (__m128& last, __m128& value, __m128 input, __m128 keep, __m128 take, __m128 feedback,
                      __m128& peak) noexcept
{
    // The delayed value is low-passed into last, then replaced by input plus last times feedback;
    // peak watches what is written.
    last = undenormalise (_mm_add_ps (_mm_mul_ps (value, take), _mm_mul_ps (last, keep)));
    value = undenormalise (_mm_add_ps (input, _mm_mul_ps (last, feedback)));
    peak = _mm_max_ps (peak, magnitude (value));
}

// Runs the sixteen comb lanes over `n` samples in which no lane wraps: lane l reads and
// writes from `lane[l]` on. Four samples at a time are loaded per lane, transposed so each
// vector holds the four lanes of one group at one instant, stepped, and transposed back.
// The channel sums add comb 0 to comb 7 in order, as the framework does.
template <bool steady>
void combRun (float* const* lane, int n, const float* in, const float* damp, const float* feedback, __m128* last,
              float* sumL, float* sumR, __m128& peak) noexcept
{
    constexpr int groups = ReverbNetwork::numCombLanes / 4;
    // In a steady run the arrays hold one value throughout, so the first entry serves every
    // sample.
    __m128 keep = _mm_set1_ps (damp[0]);
    __m128 take = _mm_set1_ps (1.0f - damp[0]);
    __m128 fb = _mm_set1_ps (feedback[0]);

    int t = 0;
    for (; t + 4 <= n; t += 4)
    {
        __m128 v[groups][4];
        __m128 sl = _mm_setzero_ps();
        __m128 sr = _mm_setzero_ps();
        for (int k = 0; k < groups; ++k)
        {
            for (int l = 0; l < 4; ++l)
                v[k][l] = _mm_loadu_ps (lane[4 * k + l] + t);
            // The sums read the delayed values before they are stepped. Lanes 4k and 4k+2 of each
            // group feed the left sum, and 4k+1 and 4k+3 the right.
            sl = _mm_add_ps (_mm_add_ps (sl, v[k][0]), v[k][2]);
            sr = _mm_add_ps (_mm_add_ps (sr, v[k][1]), v[k][3]);
            // After the transpose, v[k][s] holds the group's four lanes at instant t + s.
            _MM_TRANSPOSE4_PS (v[k][0], v[k][1], v[k][2], v[k][3]);
        }
        _mm_storeu_ps (sumL + t, sl);
        _mm_storeu_ps (sumR + t, sr);

        // Instants go one after another because last carries from each sample to the next.
        for (int s = 0; s < 4; ++s)
        {
            if (!steady)
            {
                keep = _mm_set1_ps (damp[t + s]);
                take = _mm_set1_ps (1.0f - damp[t + s]);
                fb = _mm_set1_ps (feedback[t + s]);
            }
            const __m128 input = _mm_set1_ps (in[t + s]);
            for (int k = 0; k < groups; ++k)
                combStep (last[k], v[k][s], input, keep, take, fb, peak);
        }

        for (int k = 0; k < groups; ++k)
        {
            // Transposing back restores time order per lane, and the new values overwrite those
            // just read.
            _MM_TRANSPOSE4_PS (v[k][0], v[k][1], v[k][2], v[k][3]);
            for (int l = 0; l < 4; ++l)
                _mm_storeu_ps (lane[4 * k + l] + t, v[k][l]);
        }
    }

    // Fewer than four samples remain; they take the same arithmetic one instant at a time.
    for (; t < n; ++t)
    {
        if (!steady)
        {
            keep = _mm_set1_ps (damp[t]);
            take = _mm_set1_ps (1.0f - damp[t]);
            fb = _mm_set1_ps (feedback[t]);
        }
        const __m128 input = _mm_set1_ps (in[t]);
        float sl = 0.0f;
        float sr = 0.0f;
        for (int k = 0; k < groups; ++k)
        {
            float* const* l = lane + 4 * k;
            // The additions keep the vector path's order, so both give the same sums.
            sl = (sl + l[0][t]) + l[2][t];
            sr = (sr + l[1][t]) + l[3][t];
            __m128 value = _mm_setr_ps (l[0][t], l[1][t], l[2][t], l[3][t]);
            combStep (last[k], value, input, keep, take, fb, peak);
            alignas (16) float written[4];
            _mm_store_ps (written, value);
            for (int i = 0; i < 4; ++i)
                l[i][t] = written[i];
        }
        sumL[t] = sl;
        sumR[t] = sr;
    }
}

// One all-pass over `n` samples in which its buffer does not wrap: no slot is read after
// being written, so the samples are independent and go four at a time.
void allPassRun (float* slots, float* x, int n, __m128& peak, float& scalarPeak) noexcept
{
    const __m128 half = _mm_set1_ps (0.5f);
    int t = 0;
    for (; t + 4 <= n; t += 4)
    {
        const __m128 buffered = _mm_loadu_ps (slots + t);
        const __m128 input = _mm_loadu_ps (x + t);
        const __m128 temp = undenormalise (_mm_add_ps (input, _mm_mul_ps (buffered, half)));
        _mm_storeu_ps (slots + t, temp);
        peak = _mm_max_ps (peak, magnitude (temp));
        _mm_storeu_ps (x + t, _mm_sub_ps (buffered, input));
    }
    // Leftover samples go through the scalar step, whose peak is kept apart in scalarPeak.
    for (; t < n; ++t)
        x[t] = allPassStep (slots + t, x[t], scalarPeak);
}
} // namespace

void ReverbNetwork::processStereo (float* const left, float* const right, const int numSamples) noexcept
{
    float* const base = storage.data();
    // The comb filter states live in vectors during the call and are written back at the end.
    __m128 last[numCombLanes / 4];
    for (int k = 0; k < numCombLanes / 4; ++k)
        last[k] = _mm_load_ps (combLast + 4 * k);
    __m128 peak = _mm_setzero_ps();
    float scalarPeak = 0.0f;

    alignas (16) float in[chunkLength];
    alignas (16) float damp[chunkLength];
    alignas (16) float fb[chunkLength];
    alignas (16) float sumL[chunkLength];
    alignas (16) float sumR[chunkLength];
    alignas (16) float dry[chunkLength];
    alignas (16) float wet1[chunkLength];
    alignas (16) float wet2[chunkLength];

    for (int i = 0; i < numSamples; i += chunkLength)
    {
        const int n = std::min (chunkLength, numSamples - i);
        float* const l = left + i;
        float* const r = right + i;
        // Both channels are summed into one input, which feeds every comb on both sides.
        for (int t = 0; t < n; ++t)
            in[t] = (l[t] + r[t]) * gain;
        // Each value steps once per sample, as the framework steps it; the order among
        // them does not matter.
        const bool dampMoves = nextValues (damping, damp, n);
        // damping is stepped on its own line: written inside the &&, its step could be skipped,
        // and it would fall a chunk behind.
        const bool steady = !nextValues (feedback, fb, n) && !dampMoves;
        nextValues (dryGain, dry, n);
        nextValues (wetGain1, wet1, n);
        nextValues (wetGain2, wet2, n);

        for (int done = 0; done < n;)
        {
            const int run = combSamplesBeforeWrap (n - done);
            float* lane[numCombLanes];
            // Lane pointers are rebuilt for each run, since the previous run moved every index.
            for (int c = 0; c < numCombLanes; ++c)
                lane[c] = base + combs[c].start + combs[c].index;
            if (steady)
                combRun<true> (lane, run, in + done, damp, fb, last, sumL + done, sumR + done, peak);
            else
                combRun<false> (lane, run, in + done, damp + done, fb + done, last, sumL + done, sumR + done, peak);
            for (auto& line : combs)
                advance (line, run);
            done += run;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            // The all-pass chain works in place on the comb sum, which becomes that channel's wet
            // signal.
            float* const x = c == 0 ? sumL : sumR;
            for (auto& line : allPasses[c])
            {
                for (int done = 0; done < n;)
                {
                    // Each all-pass line is split at its own wrap, apart from the other lines.
                    const int run = std::min (n - done, line.size - line.index);
                    allPassRun (base + line.start + line.index, x + done, run, peak, scalarPeak);
                    advance (line, run);
                    done += run;
                }
            }
        }

        for (int t = 0; t < n; ++t)
        {
            const float outL = sumL[t];
            const float outR = sumR[t];
            // wet1 weights the same channel and wet2 the other one.
            l[t] = outL * wet1[t] + outR * wet2[t] + l[t] * dry[t];
            r[t] = outR * wet1[t] + outL * wet2[t] + r[t] * dry[t];
        }
    }

    for (int k = 0; k < numCombLanes / 4; ++k)
        _mm_store_ps (combLast + 4 * k, last[k]);
    alignas (16) float peaks[4];
    _mm_store_ps (peaks, peak);
    // The meter gets the largest value written into any line in this block, from both the vector
    // lanes and the scalar tails.
    meter.endBlock (std::max ({peaks[0], peaks[1], peaks[2], peaks[3], scalarPeak}), numSamples);
}

void ReverbNetwork::processMono (float* const samples, const int numSamples) noexcept
{
    float* const base = storage.data();
    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // Only channel 0's lines are used; the right-hand lines keep their contents and positions.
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
        // With a single channel there is no opposite side, so only wetGain1 applies.
        samples[i] = output * wet1 + samples[i] * dry;
    }
    meter.endBlock (peak, numSamples);
}
} // namespace vesk
