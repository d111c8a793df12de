#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

namespace vesk
{

namespace detail
{
// Entries 0-30: the 2A03 pulse curve 95.52 / (8128 / n + 100); entries 31-233: the triangle, noise and DPCM
// curve 163.67 / (24329 / n + 100); each 0 at n = 0.
constexpr std::array<float, 234> makeMixerTables()
{
    std::array<float, 234> t{};
    for (int n = 1; n <= 30; ++n)
        t[static_cast<std::size_t> (n)] = static_cast<float> (95.52 / (8128.0 / n + 100.0));
    for (int n = 1; n <= 202; ++n)
        t[static_cast<std::size_t> (31 + n)] = static_cast<float> (163.67 / (24329.0 / n + 100.0));
    return t;
}
} // namespace detail

// The chip's output curves: pulse entries at [0, 30], tnd entries at [31, 233].
inline const std::array<float, 234>& getMixerTables()
{
    static constexpr std::array<float, 234> tables = detail::makeMixerTables();
    return tables;
}

// Gives each 2A03 voice the loudness curve of the chip's non-linear output stage, voice by voice.
class ApuMixer
{
public:
    static constexpr int tndOffset = 31;

    ApuMixer() { refreshCurves(); }

    void mixIndividual (float pulse1, float pulse2, float triangle, float noise, float dpcm, float* out)
    {
        // One vector compare per sample for the four gains the curves depend on.
        const __m128 gains = _mm_setr_ps (pulse1Gain, pulse2Gain, triangleGain, dpcmGain);
        if (_mm_movemask_ps (_mm_cmpneq_ps (gains, _mm_loadu_ps (curveGains.data()))) != 0)
            refreshCurves();

        // The four bipolar voices take the same steps side by side, one lane each.
        const __m128 x = _mm_setr_ps (pulse1, pulse2, triangle, dpcm);
        const __m128 maxLevel = _mm_setr_ps (15.0f, 15.0f, 15.0f, 127.0f);
        const __m128 scaled =
            _mm_mul_ps (_mm_mul_ps (_mm_add_ps (x, _mm_set1_ps (1.0f)), _mm_set1_ps (0.5f)), maxLevel);
        const __m128 limited = _mm_min_ps (_mm_max_ps (scaled, _mm_setzero_ps()), maxLevel);
        alignas (16) std::int32_t level[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (level),
                         _mm_cvttps_epi32 (_mm_add_ps (limited, _mm_set1_ps (truncationMargin))));
        out[0] = pulse1Curve[static_cast<std::size_t> (level[0])];
        out[1] = pulse2Curve[static_cast<std::size_t> (level[1])];
        out[2] = triangleCurve[static_cast<std::size_t> (level[2])];
        out[4] = dpcmCurve[static_cast<std::size_t> (level[3])];
        const float n = _mm_cvtss_f32 (clampToVector (noise * 15.0f, 15.0f));
        out[3] = tnd (truncateClamped (n * noiseGain * 2.0f, 202.0f));
    }

    // Per-voice levels for the block path, one voice at a time; the same arithmetic as mixIndividual, lane by lane.
    // prepareCurves must have run since the gains last changed.
    void prepareCurves()
    {
        if (curveGains != std::array<float, 4>{pulse1Gain, pulse2Gain, triangleGain, dpcmGain})
            refreshCurves();
    }
    float pulse1Level (float x) const { return pulse1Curve[bipolarIndex (x, 15.0f)]; }
    float pulse2Level (float x) const { return pulse2Curve[bipolarIndex (x, 15.0f)]; }
    float triangleLevel (float x) const { return triangleCurve[bipolarIndex (x, 15.0f)]; }
    float dpcmLevel (float x) const { return dpcmCurve[bipolarIndex (x, 127.0f)]; }
    float noiseLevel (float x) const
    {
        const float n = _mm_cvtss_f32 (clampToVector (x * 15.0f, 15.0f));
        return tnd (truncateClamped (n * noiseGain * 2.0f, 202.0f));
    }

    float pulse1Gain = 1.0f;
    float pulse2Gain = 1.0f;
    float triangleGain = 1.0f;
    float noiseGain = 1.0f;
    float dpcmGain = 1.0f;

private:
    // Settled single-precision gates sit just below 1, so every truncation gets this margin; without it
    // neighbouring volume steps collapse onto one level.
    static constexpr float truncationMargin = 1e-3f;

    // v limited to 0..maxValue, NaN counting as 0. Branch-free through SSE min/max (MAXSS gives its second operand
    // for NaN): voice levels flip every few samples and would defeat the branch predictor.
    static __m128 clampToVector (float v, float maxValue)
    {
        return _mm_min_ss (_mm_max_ss (_mm_set_ss (v), _mm_setzero_ps()), _mm_set_ss (maxValue));
    }

    // Truncates v (with the margin) into 0..maxValue.
    static int truncateClamped (float v, float maxValue)
    {
        return _mm_cvttss_si32 (_mm_add_ss (clampToVector (v, maxValue), _mm_set_ss (truncationMargin)));
    }

    static std::size_t bipolarIndex (float x, float maxLevel)
    {
        return static_cast<std::size_t> (truncateClamped ((x + 1.0f) * 0.5f * maxLevel, maxLevel));
    }

    static float pulse (int index) { return getMixerTables()[static_cast<std::size_t> (index)] * 4.0f; }
    static float tnd (int index) { return getMixerTables()[static_cast<std::size_t> (tndOffset + index)] * 2.0f; }

    // Each voice's output for every integer level at its current gain, rebuilt only when a gain changes.
    void refreshCurves()
    {
        for (int level = 0; level <= 15; ++level)
        {
            const auto l = static_cast<float> (level);
            const auto i = static_cast<std::size_t> (level);
            pulse1Curve[i] = pulse (truncateClamped (l * pulse1Gain, 30.0f));
            pulse2Curve[i] = pulse (truncateClamped (l * pulse2Gain, 30.0f));
            triangleCurve[i] = tnd (truncateClamped (l * triangleGain * 3.0f, 202.0f));
        }
        for (int level = 0; level <= 127; ++level)
            dpcmCurve[static_cast<std::size_t> (level)] =
                tnd (truncateClamped (static_cast<float> (level) * dpcmGain, 202.0f));
        curveGains = {pulse1Gain, pulse2Gain, triangleGain, dpcmGain};
    }

    std::array<float, 4> curveGains{};
    std::array<float, 16> pulse1Curve{};
    std::array<float, 16> pulse2Curve{};
    std::array<float, 16> triangleCurve{};
    std::array<float, 128> dpcmCurve{};
};

} // namespace vesk
