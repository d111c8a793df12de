#pragma once

#include <cmath>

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
        const float g = std::tan (omega / sr);

        if (resonance < 0.0f)
            k = 2.0f;
        else if (resonance > 1.0f)
            k = 1.0f / 24.5f;
        else
            k = 1.0f / (24.0f * resonance * resonance + 0.5f);

        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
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
};
