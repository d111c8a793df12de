/*
 * Wraps AVX2 intrinsics behind one set of names for eight float or int lanes, or four double
 * lanes. Comparisons return lanes that are all ones or all zeros, which the bitwise ops, bits and
 * select combine. The double helpers widen the float lanes in halves, and lowMask, highMask and
 * narrow carry masks between the two widths.
 */
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace vesk
{

// The AVX2 counterpart of Sse2Lanes: eight lanes to a register. Only code compiled for
// AVX2 may include this, and only on a processor that has it may that code run.
struct Avx2Lanes
{
    static constexpr int width = 8;
    using F = __m256;
    using I = __m256i;
    using D = __m256d; // half the lanes

    // These loads and stores are the aligned forms, so each address must be a multiple of 32
    // bytes.
    static F load (const float* p) noexcept { return _mm256_load_ps (p); }
    static I load (const int32_t* p) noexcept { return _mm256_load_si256 (reinterpret_cast<const __m256i*> (p)); }
    static D load (const double* p) noexcept { return _mm256_load_pd (p); }
    static void store (float* p, F v) noexcept { _mm256_store_ps (p, v); }
    static void store (int32_t* p, I v) noexcept { _mm256_store_si256 (reinterpret_cast<__m256i*> (p), v); }
    static void store (double* p, D v) noexcept { _mm256_store_pd (p, v); }

    static F set (float v) noexcept { return _mm256_set1_ps (v); }
    static I set (int32_t v) noexcept { return _mm256_set1_epi32 (v); }
    static D set (double v) noexcept { return _mm256_set1_pd (v); }
    static F zero() noexcept { return _mm256_setzero_ps(); }

    static F add (F a, F b) noexcept { return _mm256_add_ps (a, b); }
    static F sub (F a, F b) noexcept { return _mm256_sub_ps (a, b); }
    static F mul (F a, F b) noexcept { return _mm256_mul_ps (a, b); }
    static F div (F a, F b) noexcept { return _mm256_div_ps (a, b); }
    static F min (F a, F b) noexcept { return _mm256_min_ps (a, b); }
    static F max (F a, F b) noexcept { return _mm256_max_ps (a, b); }
    // The OQ forms are false in any lane holding NaN and the UQ forms are true, so nlt differs
    // from ge exactly there: nlt (NaN, 0) is true, while ge (NaN, 0) is false.
    static F lt (F a, F b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
    static F le (F a, F b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LE_OQ); }
    static F gt (F a, F b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
    static F ge (F a, F b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GE_OQ); }
    static F neq (F a, F b) noexcept { return _mm256_cmp_ps (a, b, _CMP_NEQ_UQ); }
    static F nlt (F a, F b) noexcept { return _mm256_cmp_ps (a, b, _CMP_NLT_UQ); }
    static F bitAnd (F a, F b) noexcept { return _mm256_and_ps (a, b); }
    static F bitOr (F a, F b) noexcept { return _mm256_or_ps (a, b); }
    // andNot clears a's set bits from b, giving (~a) & b.
    static F andNot (F a, F b) noexcept { return _mm256_andnot_ps (a, b); }
    // The top bit of lane i goes to bit i of the result.
    static int bits (F m) noexcept { return _mm256_movemask_ps (m); }

    static I add (I a, I b) noexcept { return _mm256_add_epi32 (a, b); }
    static I sub (I a, I b) noexcept { return _mm256_sub_epi32 (a, b); }
    static I eq (I a, I b) noexcept { return _mm256_cmpeq_epi32 (a, b); }
    static I gt (I a, I b) noexcept { return _mm256_cmpgt_epi32 (a, b); }
    // Swaps the operands of the signed greater-than.
    static I lt (I a, I b) noexcept { return _mm256_cmpgt_epi32 (b, a); }
    static I bitAnd (I a, I b) noexcept { return _mm256_and_si256 (a, b); }
    static I bitOr (I a, I b) noexcept { return _mm256_or_si256 (a, b); }
    static I bitXor (I a, I b) noexcept { return _mm256_xor_si256 (a, b); }
    static I andNot (I a, I b) noexcept { return _mm256_andnot_si256 (a, b); }
    // These are logical shifts: shiftRight fills with zeros, not the sign bit.
    template <int n> static I shiftRight (I a) noexcept { return _mm256_srli_epi32 (a, n); }
    template <int n> static I shiftLeft (I a) noexcept { return _mm256_slli_epi32 (a, n); }
    static int bits (I m) noexcept { return _mm256_movemask_ps (_mm256_castsi256_ps (m)); }

    static D add (D a, D b) noexcept { return _mm256_add_pd (a, b); }
    static D sub (D a, D b) noexcept { return _mm256_sub_pd (a, b); }
    static D mul (D a, D b) noexcept { return _mm256_mul_pd (a, b); }
    static D gt (D a, D b) noexcept { return _mm256_cmp_pd (a, b, _CMP_GT_OQ); }
    static D ge (D a, D b) noexcept { return _mm256_cmp_pd (a, b, _CMP_GE_OQ); }
    static D bitAnd (D a, D b) noexcept { return _mm256_and_pd (a, b); }
    static D bitOr (D a, D b) noexcept { return _mm256_or_pd (a, b); }
    static D andNot (D a, D b) noexcept { return _mm256_andnot_pd (a, b); }

    // a where mask (all bits of a lane set, or none) is set, else b: one blend, which reads the top bit.
    static F select (F mask, F a, F b) noexcept { return _mm256_blendv_ps (b, a, mask); }
    static I select (I mask, I a, I b) noexcept
    {
        return _mm256_castps_si256 (
            _mm256_blendv_ps (_mm256_castsi256_ps (b), _mm256_castsi256_ps (a), _mm256_castsi256_ps (mask)));
    }
    static D select (D mask, D a, D b) noexcept { return _mm256_blendv_pd (b, a, mask); }

    static F asFloat (I m) noexcept { return _mm256_castsi256_ps (m); }
    static I asInt (F m) noexcept { return _mm256_castps_si256 (m); }
    static F toFloat (I v) noexcept { return _mm256_cvtepi32_ps (v); }
    // truncate rounds toward zero, while roundToInt follows the current rounding mode, which by
    // default rounds to nearest even. Out-of-range lanes give INT32_MIN.
    static I truncate (F v) noexcept { return _mm256_cvttps_epi32 (v); }
    static I roundToInt (F v) noexcept { return _mm256_cvtps_epi32 (v); }
    // Moves an integer into a float's exponent field: (k + 127) shifted this way and read through
    // asFloat is 2 to the power k.
    static I shiftIntoExponent (I v) noexcept { return _mm256_slli_epi32 (v, 23); }

    // lowToDouble widens lanes 0-3, and highToDouble widens lanes 4-7.
    static D lowToDouble (F v) noexcept { return _mm256_cvtps_pd (_mm256_castps256_ps128 (v)); }
    static D highToDouble (F v) noexcept { return _mm256_cvtps_pd (_mm256_extractf128_ps (v, 1)); }
    // Narrows both halves back to float, lo into lanes 0-3 and hi into lanes 4-7.
    static F toFloat (D lo, D hi) noexcept { return _mm256_set_m128 (_mm256_cvtpd_ps (hi), _mm256_cvtpd_ps (lo)); }
    static I truncate (D lo, D hi) noexcept
    {
        return _mm256_set_m128i (_mm256_cvttpd_epi32 (hi), _mm256_cvttpd_epi32 (lo));
    }
    // Truncates toward zero but stays double; this holds only for values within int32 range.
    static D truncateHalf (D v) noexcept { return _mm256_cvtepi32_pd (_mm256_cvttpd_epi32 (v)); }
    // Sign extension turns each all-ones 32-bit mask lane into an all-ones 64-bit lane, so an int
    // mask from lanes 0-3, or lanes 4-7 in highMask, can select doubles.
    static D lowMask (I m) noexcept { return _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (_mm256_castsi256_si128 (m))); }
    static D highMask (I m) noexcept
    {
        return _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (_mm256_extracti128_si256 (m, 1)));
    }
    static I narrow (D lo, D hi) noexcept
    {
        // Within each 128-bit half the shuffle takes lanes (lo 0, lo 1, hi 0, hi 1), then (lo 2, lo 3, hi 2, hi 3).
        const __m256 picked =
            _mm256_shuffle_ps (_mm256_castpd_ps (lo), _mm256_castpd_ps (hi), _MM_SHUFFLE (2, 0, 2, 0));
        // Reordering the 64-bit pairs as 0, 2, 1, 3 gives lo 0-3 then hi 0-3; each lane keeps its
        // low 32 bits, which hold the whole value of a sign-extended mask.
        return _mm256_castpd_si256 (_mm256_permute4x64_pd (_mm256_castps_pd (picked), _MM_SHUFFLE (3, 1, 2, 0)));
    }
};

} // namespace vesk
