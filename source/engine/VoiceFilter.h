#pragma once

#include "engine/Sse2Lanes.h"
#include "engine/VoiceLaneMath.h"

// State-variable filter of a Modern voice, in the topology-preserving form.
class VoiceFilter
{
public:
    enum Type : int
    {
        LP = 0,
        HP = 1,
        BP = 2
    };

    double sampleRate = 44100.0;
    Type type = LP;
    float k = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;
    float drive = 0.0f;

    void setCoefficients (float cutoffHz, float resonance) noexcept
    {
        constexpr float pi = 3.14159265358979323846f;
        const float sr = (float)sampleRate;
        const float nyquistLimit = 0.99f * sr * 0.5f;
        float omega;
        if (cutoffHz < 20.0f)
            omega = 20.0f * pi;
        else if (cutoffHz > nyquistLimit)
            omega = pi * 0.99f * 0.5f * sr;
        else
            omega = pi * cutoffHz;
        const float g = fastTan (omega / sr);
        k = dampingFor (resonance);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    // The damping (1/Q) for a resonance of 0-1: 2 at 0, Q 24.5 at 1 and above.
    static float dampingFor (float resonance) noexcept
    {
        if (resonance < 0.0f)
            return 2.0f;
        if (resonance > 1.0f)
            return 1.0f / 24.5f;
        return 1.0f / (24.0f * resonance * resonance + 0.5f);
    }

    // tan(x) within 2e-7 (relative) for x in [0, 0.995 pi/2], the range the cutoff clamp
    // allows; a moving envelope needs one per sample, and the library's tanf costs far more.
    static float fastTan (float x) noexcept
    {
        using Math = vesk::VoiceLaneMath<vesk::Sse2Lanes>;
        return Math::scalar ([] (__m128 v) { return Math::tan (v); }, x);
    }

    float tick (float x) noexcept
    {
        const float d = x - ic2eq;
        const float band = a1 * ic1eq + a2 * d;
        const float low = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0f * band - ic1eq;
        ic2eq = 2.0f * low - ic2eq;
        switch (type)
        {
            case HP:
                return x - k * band - low;
            case BP:
                return band;
            case LP:
            default:
                return low;
        }
    }
};
