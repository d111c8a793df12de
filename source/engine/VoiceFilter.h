#pragma once

#include <cmath>
#include <limits>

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
        // The voice calls this every sample; the tangent is only worth computing when
        // one of its inputs moved.
        if (cutoffHz == lastCutoff && resonance == lastResonance && sampleRate == lastSampleRate)
            return;
        lastCutoff = cutoffHz;
        lastResonance = resonance;
        lastSampleRate = sampleRate;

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

        if (resonance != dampingResonance) // the damping only follows the resonance
        {
            dampingResonance = resonance;
            if (resonance < 0.0f)
                k = 2.0f;
            else if (resonance > 1.0f)
                k = 1.0f / 24.5f;
            else
                k = 1.0f / (24.0f * resonance * resonance + 0.5f);
        }

        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    // tan(x) within 2e-7 (relative) for x in [0, 0.995 pi/2], the range the cutoff clamp
    // allows; a moving envelope needs one per sample, and the library's tanf costs far more.
    static float fastTan (float x) noexcept
    {
        constexpr double halfPi = 1.57079632679489661923;
        if (!(x >= 0.0f && x <= 0.995f * (float)halfPi))
            return std::tan (x);
        const bool reflected = x > 0.5f * (float)halfPi; // tan(x) = 1 / tan(pi/2 - x)
        const float y = reflected ? (float)(halfPi - (double)x) : x;
        const float z = y * y;
        const float p =
            ((((9.38540185543e-3f * z + 3.11992232697e-3f) * z + 2.44301354525e-2f) * z + 5.34112807005e-2f) * z +
             1.33387994085e-1f) *
                z +
            3.33331568548e-1f;
        const float t = p * z * y + y;
        return reflected ? 1.0f / t : t;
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

private:
    float lastCutoff = -1.0f;
    float lastResonance = -1.0f;
    double lastSampleRate = -1.0;
    float dampingResonance = std::numeric_limits<float>::quiet_NaN(); // resonance k was computed for
};
