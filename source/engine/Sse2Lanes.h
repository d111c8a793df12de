/*
 * Wraps the SSE2 intrinsics in overloaded static functions, so lane code can be written once
 * against F (four floats), I (four 32-bit ints) and D (two doubles). Comparisons return masks with
 * every bit of a lane either set or clear, and select, the bit operations and bits take those
 * masks. The double functions cover half of a float register, so a four-lane float value is split
 * into a low and a high D, computed in double, and brought back through toFloat, truncate or
 * narrow.
 */
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace vesk
{

// The SSE2 instructions (the x86-64 baseline) the Modern voice lanes are written in: four
// float or int lanes to a register, and the doubles of four lanes in two registers.
struct Sse2Lanes
{
    static constexpr int width = 4;
    using F = __m128;
    using I = __m128i;
    using D = __m128d; // half the lanes

    // These loads and the stores below use the aligned forms, so every pointer must be 16-byte
    // aligned or the instruction faults.
    static F load (const float* p) noexcept { return _mm_load_ps (p); }
    static I load (const int32_t* p) noexcept { return _mm_load_si128 (reinterpret_cast<const __m128i*> (p)); }
    static D load (const double* p) noexcept { return _mm_load_pd (p); }
    static void store (float* p, F v) noexcept { _mm_store_ps (p, v); }
    static void store (int32_t* p, I v) noexcept { _mm_store_si128 (reinterpret_cast<__m128i*> (p), v); }
    static void store (double* p, D v) noexcept { _mm_store_pd (p, v); }

    static F set (float v) noexcept { return _mm_set1_ps (v); }
    static I set (int32_t v) noexcept { return _mm_set1_epi32 (v); }
    static D set (double v) noexcept { return _mm_set1_pd (v); }
    static F zero() noexcept { return _mm_setzero_ps(); }

    static F add (F a, F b) noexcept { return _mm_add_ps (a, b); }
    static F sub (F a, F b) noexcept { return _mm_sub_ps (a, b); }
    static F mul (F a, F b) noexcept { return _mm_mul_ps (a, b); }
    static F div (F a, F b) noexcept { return _mm_div_ps (a, b); }
    static F min (F a, F b) noexcept { return _mm_min_ps (a, b); }
    static F max (F a, F b) noexcept { return _mm_max_ps (a, b); }
    // Each comparison gives all ones in a lane where it holds and zero elsewhere; lt, le, gt and
    // ge are false in any lane where either operand is NaN.
    static F lt (F a, F b) noexcept { return _mm_cmplt_ps (a, b); }
    static F le (F a, F b) noexcept { return _mm_cmple_ps (a, b); }
    static F gt (F a, F b) noexcept { return _mm_cmpgt_ps (a, b); }
    static F ge (F a, F b) noexcept { return _mm_cmpge_ps (a, b); }
    static F neq (F a, F b) noexcept { return _mm_cmpneq_ps (a, b); } // true where either is NaN
    static F nlt (F a, F b) noexcept { return _mm_cmpnlt_ps (a, b); } // true where either is NaN
    static F bitAnd (F a, F b) noexcept { return _mm_and_ps (a, b); }
    static F bitOr (F a, F b) noexcept { return _mm_or_ps (a, b); }
    static F andNot (F a, F b) noexcept { return _mm_andnot_ps (a, b); } // ~a & b
    // Packs the sign bit of each lane into bits 0 to 3, lane 0 lowest, so a mask true in every
    // lane gives 15.
    static int bits (F m) noexcept { return _mm_movemask_ps (m); }

    static I add (I a, I b) noexcept { return _mm_add_epi32 (a, b); }
    static I sub (I a, I b) noexcept { return _mm_sub_epi32 (a, b); }
    static I eq (I a, I b) noexcept { return _mm_cmpeq_epi32 (a, b); }
    static I gt (I a, I b) noexcept { return _mm_cmpgt_epi32 (a, b); }
    static I lt (I a, I b) noexcept { return _mm_cmplt_epi32 (a, b); }
    static I bitAnd (I a, I b) noexcept { return _mm_and_si128 (a, b); }
    static I bitOr (I a, I b) noexcept { return _mm_or_si128 (a, b); }
    static I bitXor (I a, I b) noexcept { return _mm_xor_si128 (a, b); }
    static I andNot (I a, I b) noexcept { return _mm_andnot_si128 (a, b); }
    template <int n> static I shiftRight (I a) noexcept { return _mm_srli_epi32 (a, n); }
    template <int n> static I shiftLeft (I a) noexcept { return _mm_slli_epi32 (a, n); }
    static int bits (I m) noexcept { return _mm_movemask_ps (_mm_castsi128_ps (m)); }

    static D add (D a, D b) noexcept { return _mm_add_pd (a, b); }
    static D sub (D a, D b) noexcept { return _mm_sub_pd (a, b); }
    static D mul (D a, D b) noexcept { return _mm_mul_pd (a, b); }
    static D gt (D a, D b) noexcept { return _mm_cmpgt_pd (a, b); }
    static D ge (D a, D b) noexcept { return _mm_cmpge_pd (a, b); }
    static D bitAnd (D a, D b) noexcept { return _mm_and_pd (a, b); }
    static D bitOr (D a, D b) noexcept { return _mm_or_pd (a, b); }
    static D andNot (D a, D b) noexcept { return _mm_andnot_pd (a, b); }

    // a where mask (all bits of a lane set, or none) is set, else b.
    static F select (F mask, F a, F b) noexcept { return bitOr (bitAnd (mask, a), andNot (mask, b)); }
    static I select (I mask, I a, I b) noexcept { return bitOr (bitAnd (mask, a), andNot (mask, b)); }
    static D select (D mask, D a, D b) noexcept { return bitOr (bitAnd (mask, a), andNot (mask, b)); }

    static F asFloat (I m) noexcept { return _mm_castsi128_ps (m); }
    static I asInt (F m) noexcept { return _mm_castps_si128 (m); }
    static F toFloat (I v) noexcept { return _mm_cvtepi32_ps (v); }
    // Rounds toward zero; a NaN or a value outside the int range gives -2^31.
    static I truncate (F v) noexcept { return _mm_cvttps_epi32 (v); }
    // Follows the current rounding mode, which by default rounds halves to even, so 2.5 gives 2.
    static I roundToInt (F v) noexcept { return _mm_cvtps_epi32 (v); } // to nearest
    // Places each int in the float exponent field; for example, 127 + n shifted and read through
    // asFloat is 2^n.
    static I shiftIntoExponent (I v) noexcept { return _mm_slli_epi32 (v, 23); }

    // Conversions between the float lanes and the two double halves.
    static D lowToDouble (F v) noexcept { return _mm_cvtps_pd (v); }
    // Takes float lanes 2 and 3.
    static D highToDouble (F v) noexcept { return _mm_cvtps_pd (_mm_movehl_ps (v, v)); }
    static F toFloat (D lo, D hi) noexcept { return _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi)); }
    static I truncate (D lo, D hi) noexcept
    {
        // Each conversion fills only the low two int lanes, so joining the low 64 bits of both
        // puts lo in lanes 0 and 1 and hi in lanes 2 and 3.
        return _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (lo), _mm_cvttpd_epi32 (hi));
    }
    static D truncateHalf (D v) noexcept { return _mm_cvtepi32_pd (_mm_cvttpd_epi32 (v)); } // |v| < 2^31
    // Duplicates int mask lanes 0 and 1 into two 64-bit masks, and highMask does the same with
    // lanes 2 and 3; narrow reverses this by keeping the low 32 bits of each double lane.
    static D lowMask (I m) noexcept { return _mm_castsi128_pd (_mm_unpacklo_epi32 (m, m)); }
    static D highMask (I m) noexcept { return _mm_castsi128_pd (_mm_unpackhi_epi32 (m, m)); }
    static I narrow (D lo, D hi) noexcept
    {
        return _mm_castps_si128 (_mm_shuffle_ps (_mm_castpd_ps (lo), _mm_castpd_ps (hi), _MM_SHUFFLE (2, 0, 2, 0)));
    }
};

} // namespace vesk
