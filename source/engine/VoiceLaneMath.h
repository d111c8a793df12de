#pragma once

#include <emmintrin.h>

#include <cmath>

namespace vesk
{

// Four-lane SSE2 helpers for the Modern voices, which run four voices per instruction.
// The functions give each lane exactly what the scalar operation of the same name
// gives, so a voice sounds the same in any lane and alone.
class VoiceLaneMath
{
public:
    static __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }
    static __m128i select (__m128i mask, __m128i a, __m128i b) noexcept
    {
        return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b));
    }
    static __m128d select (__m128d mask, __m128d a, __m128d b) noexcept
    {
        return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b));
    }
    static __m128 asFloat (__m128i m) noexcept { return _mm_castsi128_ps (m); }
    static __m128i asInt (__m128 m) noexcept { return _mm_castps_si128 (m); }

    // The 64-bit masks of lanes 0-1 and 2-3 of a 32-bit lane mask.
    static __m128d lowPairMask (__m128i m) noexcept { return _mm_castsi128_pd (_mm_unpacklo_epi32 (m, m)); }
    static __m128d highPairMask (__m128i m) noexcept { return _mm_castsi128_pd (_mm_unpackhi_epi32 (m, m)); }

    // Four doubles (two registers) rounded to four floats.
    static __m128 toFloat (__m128d lo, __m128d hi) noexcept
    {
        return _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi));
    }

    // std::clamp (x, lo, hi), NaN passing through as it does there.
    static __m128 clamp (__m128 x, __m128 lo, __m128 hi) noexcept { return _mm_min_ps (hi, _mm_max_ps (lo, x)); }

    static __m128 abs (__m128 x) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), x); }

    // floor(x); values of 2^23 and more are already whole.
    static __m128 floor (__m128 x) noexcept
    {
        return select (_mm_cmplt_ps (abs (x), _mm_set1_ps (8388608.0f)), floorSmall (x), x);
    }

    // floor(x) for |x| < 2^23.
    static __m128 floorSmall (__m128 x) noexcept
    {
        const __m128 t = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x));
        return _mm_sub_ps (t, _mm_and_ps (_mm_cmpgt_ps (t, x), _mm_set1_ps (1.0f)));
    }

    // floor(x) for |x| < 2^31.
    static __m128d floor (__m128d x) noexcept
    {
        const __m128d t = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (x));
        return _mm_sub_pd (t, _mm_and_pd (_mm_cmpgt_pd (t, x), _mm_set1_pd (1.0)));
    }

    // tan(x) within 2e-7 (relative) for x in [0, 0.995 pi/2], the range of the filter's
    // clamped cutoff; other lanes take the library's tanf.
    static __m128 tan (__m128 x) noexcept
    {
        constexpr double halfPi = 1.57079632679489661923;
        const __m128 inRange = _mm_and_ps (_mm_cmpge_ps (x, _mm_setzero_ps()),
                                           _mm_cmple_ps (x, _mm_set1_ps (0.995f * (float)halfPi)));
        const __m128 reflected = _mm_cmpgt_ps (x, _mm_set1_ps (0.5f * (float)halfPi)); // tan(x) = 1 / tan(pi/2 - x)
        const __m128d hp = _mm_set1_pd (halfPi);
        const __m128 mirrored = toFloat (_mm_sub_pd (hp, _mm_cvtps_pd (x)), _mm_sub_pd (hp, _mm_cvtps_pd (_mm_movehl_ps (x, x))));
        const __m128 y = select (reflected, mirrored, x);
        const __m128 z = _mm_mul_ps (y, y);
        __m128 p = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (9.38540185543e-3f), z), _mm_set1_ps (3.11992232697e-3f));
        p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (2.44301354525e-2f));
        p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (5.34112807005e-2f));
        p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (1.33387994085e-1f));
        p = _mm_add_ps (_mm_mul_ps (p, z), _mm_set1_ps (3.33331568548e-1f));
        const __m128 t = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, z), y), y);
        __m128 result = select (reflected, _mm_div_ps (_mm_set1_ps (1.0f), t), t);
        if (_mm_movemask_ps (inRange) != 0xF)
        {
            alignas (16) float lanes[4], args[4];
            _mm_store_ps (lanes, result);
            _mm_store_ps (args, x);
            const int mask = _mm_movemask_ps (inRange);
            for (int i = 0; i < 4; ++i)
                if ((mask & (1 << i)) == 0)
                    lanes[i] = std::tan (args[i]);
            result = _mm_load_ps (lanes);
        }
        return result;
    }

    // 2^x within 2e-7 (relative); x is held to [-126, 127], where the result stays a
    // normal number, and NaN stays NaN.
    static __m128 exp2 (__m128 x) noexcept
    {
        x = clamp (x, _mm_set1_ps (-126.0f), _mm_set1_ps (127.0f));
        const __m128i n = _mm_cvtps_epi32 (x); // nearest
        const __m128 f = _mm_sub_ps (x, _mm_cvtepi32_ps (n));
        __m128 p = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.535336188319500e-4f), f), _mm_set1_ps (1.339887440266574e-3f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (9.618437357674640e-3f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (5.550332471162809e-2f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (2.402264791363012e-1f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (6.931472028550421e-1f));
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (1.0f));
        const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
        return _mm_mul_ps (p, scale);
    }

    // tanh within 3e-7: a rational minimax approximation, clamped where it reaches 1.
    static __m128 tanh (__m128 x) noexcept
    {
        const __m128 c = clamp (x, _mm_set1_ps (-7.90531110763549805f), _mm_set1_ps (7.90531110763549805f));
        const __m128 x2 = _mm_mul_ps (c, c);
        const __m128 x4 = _mm_mul_ps (x2, x2);
        const __m128 x8 = _mm_mul_ps (x4, x4);
        // Numerator and denominator in Estrin's form: shorter dependency chains than Horner's.
        const __m128 p01 = _mm_add_ps (_mm_set1_ps (4.89352455891786e-03f), _mm_mul_ps (_mm_set1_ps (6.37261928875436e-04f), x2));
        const __m128 p23 = _mm_add_ps (_mm_set1_ps (1.48572235717979e-05f), _mm_mul_ps (_mm_set1_ps (5.12229709037114e-08f), x2));
        const __m128 p45 = _mm_add_ps (_mm_set1_ps (-8.60467152213735e-11f), _mm_mul_ps (_mm_set1_ps (2.00018790482477e-13f), x2));
        const __m128 p6 = _mm_set1_ps (-2.76076847742355e-16f);
        const __m128 p = _mm_mul_ps (c, _mm_add_ps (_mm_add_ps (p01, _mm_mul_ps (p23, x4)),
                                                    _mm_mul_ps (_mm_add_ps (p45, _mm_mul_ps (p6, x4)), x8)));
        const __m128 q01 = _mm_add_ps (_mm_set1_ps (4.89352518554385e-03f), _mm_mul_ps (_mm_set1_ps (2.26843463243900e-03f), x2));
        const __m128 q23 = _mm_add_ps (_mm_set1_ps (1.18534705686654e-04f), _mm_mul_ps (_mm_set1_ps (1.19825839466702e-06f), x2));
        const __m128 q = _mm_add_ps (q01, _mm_mul_ps (q23, x4));
        return _mm_div_ps (p, q);
    }

    // One lane through a four-lane function.
    template <typename Fn> static float scalar (Fn fn, float x) noexcept { return _mm_cvtss_f32 (fn (_mm_set1_ps (x))); }
};

} // namespace vesk
