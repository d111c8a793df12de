#include "processor/SoftClip.h"

// Floating-point exceptions are never enabled here; without trap semantics GCC turns the
// comparisons below into selects and vectorises the block loop.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include "engine/RationalTanh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk
{
namespace
{
// False for infinities and NaN (every comparison with NaN is false); written so the loop vectorises.
inline bool isFiniteValue (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max();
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
