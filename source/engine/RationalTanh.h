#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace rationalTanhDetail
{
// Beyond this magnitude tanh rounds to +-1 in single precision.
constexpr float clampLimit = 7.90531110763549805f;
// Below this magnitude tanh(x) rounds to x.
constexpr float linearLimit = 0.0004f;

// The odd polynomial over the even one, for a float or four in a vector, in one order of
// operations so that both give the same bits.
template <typename T> inline T ratio (T c) noexcept
{
    const T x2 = c * c;

    T p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = p * c;

    T q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    return p / q;
}
} // namespace rationalTanhDetail

// tanh as a ratio of an odd and an even polynomial, within 4e-7 of the exact value.
inline float rationalTanh (float x) noexcept
{
    using namespace rationalTanhDetail;
    const float c = std::min (std::max (x, -clampLimit), clampLimit);
    const float r = ratio (c); // computed unconditionally, so the choice below is a plain select
    return std::abs (c) < linearLimit ? c : r;
}

// The same for four values at once, lane for lane the same bits as the scalar form.
inline __m128 rationalTanh (__m128 x) noexcept
{
    using namespace rationalTanhDetail;
    const __m128 c = _mm_min_ps (_mm_set1_ps (clampLimit), _mm_max_ps (_mm_set1_ps (-clampLimit), x));
    const __m128 r = ratio (c);
    const __m128 magnitude = _mm_and_ps (c, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    const __m128 linear = _mm_cmplt_ps (magnitude, _mm_set1_ps (linearLimit));
    return _mm_or_ps (_mm_and_ps (linear, c), _mm_andnot_ps (linear, r));
}
} // namespace vesk
