#pragma once

#include <cmath>
#include <cstddef>

namespace vesk
{

// The Modern voices' maths on vector lanes, for an instruction set V (Sse2Lanes or
// Avx2Lanes). Each lane gets exactly what the scalar operation of the same name gives,
// so a voice sounds the same in any lane, in any width and alone.
template <typename V> class VoiceLaneMath
{
public:
    using F = typename V::F;
    using I = typename V::I;
    using D = typename V::D;

    // a where mask (all bits of a lane set, or none) is set, else b.
    static F select (F mask, F a, F b) noexcept { return V::select (mask, a, b); }
    static I select (I mask, I a, I b) noexcept { return V::select (mask, a, b); }
    static D select (D mask, D a, D b) noexcept { return V::select (mask, a, b); }

    // std::clamp (x, lo, hi), NaN passing through as it does there.
    static F clamp (F x, F lo, F hi) noexcept { return V::min (hi, V::max (lo, x)); }

    static F abs (F x) noexcept { return V::andNot (V::set (-0.0f), x); }

    // floor(x) for |x| < 2^23.
    static F floorSmall (F x) noexcept
    {
        const F t = V::toFloat (V::truncate (x));
        return V::sub (t, V::bitAnd (V::gt (t, x), V::set (1.0f)));
    }

    // floor(x) for |x| < 2^31.
    static D floor (D x) noexcept
    {
        const D t = V::truncateHalf (x);
        return V::sub (t, V::bitAnd (V::gt (t, x), V::set (1.0)));
    }

    // tan(x) within 2e-7 (relative) for x in [0, 0.995 pi/2], the range of the filter's
    // clamped cutoff; other lanes take the library's tanf.
    static F tan (F x) noexcept
    {
        constexpr double halfPi = 1.57079632679489661923;
        const F inRange = V::bitAnd (V::ge (x, V::zero()), V::le (x, V::set (0.995f * (float)halfPi)));
        const F reflected = V::gt (x, V::set (0.5f * (float)halfPi)); // tan(x) = 1 / tan(pi/2 - x)
        const bool anyReflected = V::bits (reflected) != 0;
        F y = x;
        if (anyReflected)
        {
            const D hp = V::set (halfPi);
            const F mirrored = V::toFloat (V::sub (hp, V::lowToDouble (x)), V::sub (hp, V::highToDouble (x)));
            y = select (reflected, mirrored, x);
        }
        const F z = V::mul (y, y);
        F p = V::add (V::mul (V::set (9.38540185543e-3f), z), V::set (3.11992232697e-3f));
        p = V::add (V::mul (p, z), V::set (2.44301354525e-2f));
        p = V::add (V::mul (p, z), V::set (5.34112807005e-2f));
        p = V::add (V::mul (p, z), V::set (1.33387994085e-1f));
        p = V::add (V::mul (p, z), V::set (3.33331568548e-1f));
        const F t = V::add (V::mul (V::mul (p, z), y), y);
        F result = anyReflected ? select (reflected, V::div (V::set (1.0f), t), t) : t;
        if (const int outside = ~V::bits (inRange) & ((1 << V::width) - 1); outside != 0)
        {
            alignas (32) float lanes[(std::size_t)V::width], args[(std::size_t)V::width];
            V::store (lanes, result);
            V::store (args, x);
            for (int i = 0; i < V::width; ++i)
                if ((outside & (1 << i)) != 0)
                    lanes[i] = std::tan (args[i]);
            result = V::load (lanes);
        }
        return result;
    }

    // 2^x within 2e-7 (relative); x is held to [-126, 127], where the result stays a
    // normal number, and NaN stays NaN.
    static F exp2 (F x) noexcept
    {
        x = clamp (x, V::set (-126.0f), V::set (127.0f));
        const I n = V::roundToInt (x);
        const F f = V::sub (x, V::toFloat (n));
        F p = V::add (V::mul (V::set (1.535336188319500e-4f), f), V::set (1.339887440266574e-3f));
        p = V::add (V::mul (p, f), V::set (9.618437357674640e-3f));
        p = V::add (V::mul (p, f), V::set (5.550332471162809e-2f));
        p = V::add (V::mul (p, f), V::set (2.402264791363012e-1f));
        p = V::add (V::mul (p, f), V::set (6.931472028550421e-1f));
        p = V::add (V::mul (p, f), V::set (1.0f));
        return V::mul (p, V::asFloat (V::shiftIntoExponent (V::add (n, V::set (127)))));
    }

    // tanh within 3e-7: a rational minimax approximation, clamped where it reaches 1.
    static F tanh (F x) noexcept
    {
        const F c = clamp (x, V::set (-7.90531110763549805f), V::set (7.90531110763549805f));
        const F x2 = V::mul (c, c);
        const F x4 = V::mul (x2, x2);
        const F x8 = V::mul (x4, x4);
        // Numerator and denominator in Estrin's form: shorter dependency chains than Horner's.
        const F p01 = V::add (V::set (4.89352455891786e-03f), V::mul (V::set (6.37261928875436e-04f), x2));
        const F p23 = V::add (V::set (1.48572235717979e-05f), V::mul (V::set (5.12229709037114e-08f), x2));
        const F p45 = V::add (V::set (-8.60467152213735e-11f), V::mul (V::set (2.00018790482477e-13f), x2));
        const F p6 = V::set (-2.76076847742355e-16f);
        const F p = V::mul (c, V::add (V::add (p01, V::mul (p23, x4)), V::mul (V::add (p45, V::mul (p6, x4)), x8)));
        const F q01 = V::add (V::set (4.89352518554385e-03f), V::mul (V::set (2.26843463243900e-03f), x2));
        const F q23 = V::add (V::set (1.18534705686654e-04f), V::mul (V::set (1.19825839466702e-06f), x2));
        const F q = V::add (q01, V::mul (q23, x4));
        return V::div (p, q);
    }

    // One value through a lane function.
    template <typename Fn> static float scalar (Fn fn, float x) noexcept
    {
        alignas (32) float lanes[(std::size_t)V::width];
        V::store (lanes, fn (V::set (x)));
        return lanes[0];
    }
};

} // namespace vesk
