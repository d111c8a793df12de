/*
 * Each step() call advances the envelope by one sample from whatever stage it is in, and returns
 * the new level. Callers move it into Attack or Release by setting stage themselves. step reads
 * only the derived attackStep, decayCoeff and releaseCoeff, so updateCoefficients must run after
 * any change to the times or to sampleRate.
 */
#pragma once

#include <cmath>

namespace vesk
{

// ADSR of a Modern voice: linear attack, exponential decay and release.
class VoiceEnvelope
{
public:
    enum Stage : int
    {
        Idle = 0,
        Attack = 1,
        Decay = 2,
        Sustain = 3,
        Release = 4
    };

    int stage = Idle;
    float level = 0.0f;
    double sampleRate = 44100.0;
    float attack = 0.005f;
    float decay = 0.1f;
    float sustain = 1.0f;
    float release = 0.1f;
    float attackStep = 0.0f;
    float decayCoeff = 0.0f;
    float releaseCoeff = 0.0f;

    void updateCoefficients() noexcept
    {
        const float sr = (float)sampleRate;
        // At 44100 Hz, an attack of 0.005 s is 220.5 samples, so each sample adds about 0.004535;
        // a time of zero reaches 1 in a single sample.
        attackStep = attack * sr > 0.0f ? 1.0f / (attack * sr) : 1.0f;
        // This is a one-pole coefficient: each sample closes that fraction of the remaining gap,
        // so after decay seconds about 63% of the gap is covered, and a time of zero jumps
        // straight to the target.
        decayCoeff = decay > 0.0f ? 1.0f - std::exp (-1.0f / (decay * sr)) : 1.0f;
        releaseCoeff = release > 0.0f ? 1.0f - std::exp (-1.0f / (release * sr)) : 1.0f;
    }

    float step() noexcept
    {
        switch (stage)
        {
            case Attack:
                level += attackStep;
                if (level >= 1.0f)
                {
                    stage = Decay;
                    level = 1.0f;
                }
                return level;
            case Decay:
                level += (sustain - level) * decayCoeff;
                // An exponential approach never reaches its target, so the level snaps to sustain
                // once it is within 0.001.
                if (std::abs (level - sustain) < 0.001f)
                {
                    stage = Sustain;
                    level = sustain;
                }
                return level;
            case Sustain:
                return level;
            case Release:
                level += (0.0f - level) * releaseCoeff;
                // The release ends below 0.001, and Idle then outputs 0 on every later step.
                if (level < 0.001f)
                {
                    stage = Idle;
                    level = 0.0f;
                }
                return level;
            default:
                return 0.0f;
        }
    }

    bool isHeld() const noexcept { return stage == Attack || stage == Decay || stage == Sustain; }
};

} // namespace vesk
