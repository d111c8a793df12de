/*
 * Stereo feedback delay: two lines kept interleaved as left/right pairs in one buffer, read at a
 * fractional delay, with the feedback low-passed, passed through rationalTanh and swapped between
 * channels before it is written back. prepare sizes the lines for the longest delay and computes
 * the damping coefficients, and it must run before process. process works both channels at once in
 * SSE lanes 0 and 1. The write position counts down, so older samples lie at higher indices. The
 * peak written into the lines feeds the meter that judges the tail.
 */
#include "engine/Delay.h"

#include "engine/RationalTanh.h"
#include "engine/SampleRate.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
// One 64-bit load brings the left/right pair at slot into lanes 0 and 1, with the upper lanes
// zero.
inline __m128 loadPair (const float* slot) noexcept
{
    return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (slot)));
}

inline void storePair (float* slot, __m128 pair) noexcept
{
    _mm_store_sd (reinterpret_cast<double*> (slot), _mm_castps_pd (pair));
}
} // namespace

void Delay::prepare (double newSampleRate, int)
{
    sampleRate = validSampleRate (newSampleRate, sampleRate);
    // Room for the longest delay and the sample the interpolation reads beyond it.
    const int maxDelay = (int)std::ceil (maxDelaySeconds * sampleRate);
    // For example, a 2 s maximum at 48 kHz needs 96000 samples, so the length is 96001 pairs.
    lineLength = std::max (4, maxDelay + 1);
    lines.assign (2 * (size_t)lineLength, 0.0f);

    // Below 16 kHz an 8 kHz cutoff would sit at or above Nyquist and make the biquad
    // unstable, so the cutoff never exceeds 0.45 of the rate.
    const float cutoff = std::min (dampingCutoffHz, 0.45f * (float)sampleRate);
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, cutoff);
    std::copy_n (coefficients->getRawCoefficients(), 5, dampCoefficients);
    reset();
}

void Delay::reset()
{
    // Skips clearing the long lines when nothing has been written since they were last zeroed.
    if (linesWritten)
        std::fill (lines.begin(), lines.end(), 0.0f);
    linesWritten = false;
    position = 0;
    std::fill (std::begin (dampL), std::end (dampL), 0.0f);
    std::fill (std::begin (dampR), std::end (dampR), 0.0f);
    meter.clear();
}

void Delay::process (juce::AudioBuffer<float>& buffer)
{
    if (!enabled)
        return;

    // Set before the channel check, so the next reset clears the lines whenever process ran while
    // enabled.
    linesWritten = true;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels < 1)
        return;

    const int length = lineLength;
    // 250 ms at 48 kHz gives d = 12000. The clamp to length - 1 keeps i1 and i2 inside the line.
    const float d = juce::jlimit (0.0f, (float)(length - 1), (float)((double)timeMs * 0.001 * sampleRate));
    const int whole = (int)std::floor (d);
    const float fraction = d - (float)whole;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    float* const line = lines.data();
    int p = position;

    // Left in lane 0 and right in lane 1: both lines are read, filtered and saturated at
    // once, each lane worked exactly as one channel alone would be.
    const __m128 frac = _mm_set1_ps (fraction);
    const __m128 fb = _mm_set1_ps (feedback);
    const __m128 wet = _mm_set1_ps (mix);
    const __m128 b0 = _mm_set1_ps (dampCoefficients[0]);
    const __m128 b1 = _mm_set1_ps (dampCoefficients[1]);
    const __m128 b2 = _mm_set1_ps (dampCoefficients[2]);
    const __m128 a1 = _mm_set1_ps (dampCoefficients[3]);
    const __m128 a2 = _mm_set1_ps (dampCoefficients[4]);
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 s0 = _mm_setr_ps (dampL[0], dampR[0], 0.0f, 0.0f);
    __m128 s1 = _mm_setr_ps (dampL[1], dampR[1], 0.0f, 0.0f);
    __m128 peaks = _mm_setzero_ps();

    for (int i = 0; i < numSamples; ++i)
    {
        // p counts down, so a pair written `whole` samples ago now sits at p + whole; i2 is one
        // sample older, and frac blends towards it.
        int i1 = p + whole;
        if (i1 >= length)
            i1 -= length;
        const int i2 = i1 + 1 == length ? 0 : i1 + 1;
        const __m128 first = loadPair (line + 2 * i1);
        const __m128 y = _mm_add_ps (first, _mm_mul_ps (frac, _mm_sub_ps (loadPair (line + 2 * i2), first)));

        // The framework's biquad, as its filter works it.
        const __m128 damped = _mm_add_ps (_mm_mul_ps (b0, y), s0);
        // Transposed direct form II: s0 and s1 carry the filter's memory from sample to sample and
        // from block to block.
        s0 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, y), _mm_mul_ps (a1, damped)), s1);
        s1 = _mm_sub_ps (_mm_mul_ps (b2, y), _mm_mul_ps (a2, damped));
        const __m128 f = rationalTanh (_mm_mul_ps (damped, fb));

        const float inL = left[i];
        // A mono buffer feeds its left input to both lanes.
        const __m128 in = _mm_unpacklo_ps (_mm_set_ss (inL), _mm_set_ss (right != nullptr ? right[i] : inL));
        // The shuffle swaps lanes 0 and 1, so each line takes the other channel's feedback.
        const __m128 to = _mm_add_ps (in, _mm_shuffle_ps (f, f, _MM_SHUFFLE (3, 2, 0, 1)));
        storePair (line + 2 * p, to);
        p = p == 0 ? length - 1 : p - 1;
        peaks = _mm_max_ps (peaks, _mm_and_ps (to, absMask));

        // The dry input passes at full level; only the delayed read y is scaled by mix.
        const __m128 out = _mm_add_ps (in, _mm_mul_ps (y, wet));
        left[i] = _mm_cvtss_f32 (out);
        if (right != nullptr)
            right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    }
    position = p;
    alignas (16) float state[4];
    _mm_store_ps (state, s0);
    dampL[0] = state[0];
    dampR[0] = state[1];
    _mm_store_ps (state, s1);
    dampL[1] = state[0];
    dampR[1] = state[1];
    _mm_store_ps (state, peaks);
    const float peak = std::max (state[0], state[1]);
    meter.endBlock (peak, numSamples);
    // Filter memory within ±1e-8 (or NaN) is zeroed, so a decayed tail leaves no tiny values that
    // keep recirculating.
    for (float* memory : {dampL, dampL + 1, dampR, dampR + 1})
        if (!(*memory < -1.0e-8f || *memory > 1.0e-8f))
            *memory = 0.0f;
}
} // namespace vesk
