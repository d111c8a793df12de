#include "processor/SoftClip.h"

// Floating-point exceptions are never enabled here; without trap semantics GCC turns the
// comparisons below into selects and vectorises the block loop.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk
{
namespace
{
// Beyond this magnitude tanh rounds to +-1 in single precision.
constexpr float clampLimit = 7.90531110763549805f;
// Below this magnitude tanh(x) rounds to x.
constexpr float linearLimit = 0.0004f;

// False for infinities and NaN (every comparison with NaN is false); written so the loop vectorises.
inline bool isFiniteValue (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max();
}

inline float rationalTanh (float x) noexcept
{
    const float c = std::min (std::max (x, -clampLimit), clampLimit);
    const float x2 = c * c;

    float p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = p * c;

    float q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    const float ratio = p / q; // computed unconditionally, so the choice below is a plain select
    return std::abs (c) < linearLimit ? c : ratio;
}
} // namespace

float SoftClip::tanh (float x) noexcept
{
    return isFiniteValue (x) ? rationalTanh (x) : 0.0f;
}

namespace
{
// GCC would otherwise leave the inlined loop out of the AVX2 copy's instruction set.
__attribute__ ((always_inline)) inline void clipBlock (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float y = rationalTanh (isFiniteValue (x) ? x : 0.0f);
        samples[i] = y;
    }
}

void clipBaseline (float* samples, int numSamples) noexcept
{
    clipBlock (samples, numSamples);
}

// Eight lanes where the CPU has them: the same operations in the same order (AVX2 brings no fused multiply-add),
// so the same results.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__ ((target ("avx2"))) void clipAvx2 (float* samples, int numSamples) noexcept
{
    clipBlock (samples, numSamples);
}
#endif

using ClipFunction = void (*) (float*, int) noexcept;

// Chosen once when the library loads; the baseline serves until then.
ClipFunction chosenClip = clipBaseline;
const bool clipChosen = []
{
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2"))
        chosenClip = clipAvx2;
#endif
    return true;
}();
} // namespace

void SoftClip::process (float* samples, int numSamples) noexcept
{
    chosenClip (samples, numSamples);
}
} // namespace vesk
