#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vesk
{

// Waveforms of the Modern oscillators, in the order of the "modWaveform" choices.
enum ChipWaveform : int
{
    Pulse25 = 0,
    Pulse50 = 1,
    Pulse75 = 2,
    Pulse12 = 3,
    Triangle = 4,
    Sawtooth = 5,
    Noise = 6
};

constexpr std::array<float, 32> chipOscillatorSawLevels() noexcept
{
    std::array<float, 32> t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = (float)i / 15.5f - 1.0f;
    return t;
}

// One chip-style oscillator: band-limited pulses, a stepped triangle, a VRC6-style
// stepped sawtooth and 15-bit shift-register noise. The owner skips process() while
// phaseIncrement <= 0.
class ChipOscillator
{
public:
    ChipWaveform waveform = Pulse50;
    double sampleRate = 44100.0;
    float frequency = 440.0f;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    double pitchMultiplier = 1.0;
    float duty = 0.5f;
    uint16_t lfsr = 1;
    uint8_t sawAccumulator = 0;
    int sawStep = 0;
    bool cycleWrapped = false;
    float phaseOffset = 0.0f;

    static constexpr int sawAccumulatorStep = 42;
    static constexpr int sawStepsPerCycle = 14;
    static constexpr int noisePeriod = 32767;

    static float dutyFor (int w) noexcept
    {
        switch (w)
        {
            case Pulse25:
                return 0.25f;
            case Pulse50:
                return 0.5f;
            case Pulse75:
                return 0.75f;
            case Pulse12:
                return 0.125f;
            default:
                return -1.0f;
        }
    }

    void setFrequency (float hz) noexcept
    {
        frequency = hz;
        phaseIncrement = (sampleRate > 0.0 && hz > 0.0f) ? (double)hz / sampleRate : 0.0;
    }

    void setSampleRate (double sr) noexcept
    {
        sampleRate = sr;
        phaseIncrement = (sr > 0.0 && frequency > 0.0f) ? (double)frequency / sr : 0.0;
    }

    void setWaveform (ChipWaveform w) noexcept
    {
        waveform = w;
        const float d = dutyFor (w);
        if (d > 0.0f)
            duty = d;
    }

    void restart() noexcept
    {
        phase = 0.0;
        phaseOffset = 0.0f;
        cycleWrapped = false;
        if (waveform == Sawtooth)
        {
            sawAccumulator = 0;
            sawStep = 0;
        }
        else if (waveform == Noise)
        {
            lfsr = 1;
        }
    }

    void clear() noexcept
    {
        phase = 0.0;
        lfsr = 1;
        sawAccumulator = 0;
        sawStep = 0;
        cycleWrapped = false;
        phaseOffset = 0.0f;
    }

    float process() noexcept
    {
        switch (waveform)
        {
            case Pulse25:
            case Pulse50:
            case Pulse75:
            case Pulse12:
                return processPulse();
            case Triangle:
                return processTriangle();
            case Sawtooth:
                return processSawtooth();
            case Noise:
                return processNoise();
            default:
                return 0.0f;
        }
    }

    float processPulse() noexcept
    {
        const double inc = phaseIncrement * pitchMultiplier;
        const float frac = wrapUnit ((float)phase + phaseOffset);
        float out = frac < duty ? 1.0f : -1.0f;
        const float dt = (float)inc;
        if (dt > 0.0f)
        {
            out += polyBlep (frac, dt);
            float t = frac - duty;
            if (t < 0.0f)
                t += 1.0f;
            out -= polyBlep (t, dt);
        }
        advance (inc);
        return out;
    }

    float processTriangle() noexcept
    {
        static constexpr uint8_t TRIANGLE_SEQ[32] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,  4,  3,  2,  1,  0,
                                                     0,  1,  2,  3,  4,  5,  6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        advance (phaseIncrement * pitchMultiplier);
        const double frac = wrapUnit ((double)phaseOffset + phase);
        const int index = ((int)(frac * 32.0)) & 31;
        return (float)TRIANGLE_SEQ[index] / 7.5f - 1.0f;
    }

    float processSawtooth() noexcept
    {
        phase += (double)sawStepsPerCycle * phaseIncrement * pitchMultiplier;
        if (phase < 2.0 && phase >= 0.0 && sawStep >= 0 && sawStep < sawStepsPerCycle)
        {
            // At most one step: done without branches, as a step comes at a rate no branch
            // predictor can guess.
            const int stepped = phase >= 1.0 ? 1 : 0;
            phase -= (double)stepped;
            const int s = sawStep + stepped;
            const int keep = -(int)(s <= sawStepsPerCycle - 1); // all bits set unless the cycle ends
            const int add = (stepped & s & (int)(s != sawStepsPerCycle - 1)) * sawAccumulatorStep;
            sawAccumulator = (uint8_t)((sawAccumulator + add) & keep);
            sawStep = s & keep;
            cycleWrapped = cycleWrapped || keep == 0;
            return sawLevel (sawAccumulator);
        }
        if (!(phase < 1.0))
        {
            if (!(phase < (double)(sawStepsPerCycle + 1)))
                phase = reduceWholeCycles (phase, (double)sawStepsPerCycle, cycleWrapped);
            while (phase >= 1.0)
            {
                phase -= 1.0;
                if (++sawStep > sawStepsPerCycle - 1)
                {
                    sawAccumulator = 0;
                    sawStep = 0;
                    cycleWrapped = true;
                }
                else if ((sawStep & 1) != 0 && sawStep != sawStepsPerCycle - 1)
                {
                    sawAccumulator = (uint8_t)(sawAccumulator + sawAccumulatorStep);
                }
            }
        }
        else if (phase < 0.0)
        {
            phase -= std::floor (phase);
        }
        return sawLevel (sawAccumulator);
    }

    float processNoise() noexcept
    {
        const float out = (lfsr & 1u) != 0 ? -1.0f : 1.0f;
        phase += phaseIncrement * pitchMultiplier;
        if (!(phase < 1.0))
        {
            // The register repeats every 32767 clocks, so whole periods can be skipped.
            if (!(phase < (double)(noisePeriod + 1)))
            {
                bool unused = false;
                phase = reduceWholeCycles (phase, (double)noisePeriod, unused);
            }
            while (phase >= 1.0)
            {
                phase -= 1.0;
                const uint16_t feedback = (uint16_t)((lfsr ^ (lfsr >> 1)) & 1u);
                lfsr = (uint16_t)((lfsr >> 1) | (feedback << 14));
            }
            cycleWrapped = true;
        }
        else if (phase < 0.0)
        {
            phase -= std::floor (phase);
        }
        return out;
    }

    // (accumulator >> 3) / 15.5 - 1, from a table: the division is the costliest step here.
    static float sawLevel (uint8_t accumulator) noexcept
    {
        static constexpr std::array<float, 32> levels = chipOscillatorSawLevels();
        return levels[(size_t)(accumulator >> 3)];
    }

private:
    // x - floor(x); the phase offset keeps x within one unit of [0, 1), which spares the
    // floor call there (the result is the same).
    template <typename T> static T wrapUnit (T x) noexcept
    {
        if (x >= T (0) && x < T (1))
            return x;
        if (x >= T (1) && x < T (2))
            return x - T (1);
        if (x < T (0) && x >= T (-1))
            return x + T (1);
        return x - std::floor (x);
    }

    static float polyBlep (float t, float dt) noexcept
    {
        if (t < dt)
        {
            const float f = t / dt;
            return 2.0f * f - f * f - 1.0f;
        }
        if (t > 1.0f - dt)
        {
            const float f = (t - 1.0f) / dt;
            return f * f + 2.0f * f + 1.0f;
        }
        return 0.0f;
    }

    // Keeps the phase in [0, 1) even for increments of many cycles, infinite or NaN
    // multipliers, which would otherwise stall the wrap loops for good.
    void advance (double inc) noexcept
    {
        phase += inc;
        if (phase < 1.0 && phase >= 0.0)
            return;
        if (phase >= 1.0 && phase < 2.0)
            phase -= 1.0;
        else
            phase = std::isfinite (phase) ? phase - std::floor (phase) : 0.0;
        if (phase >= 1.0)
            phase = 0.0;
        cycleWrapped = true;
    }

    // Removes whole multiples of `period` from x, leaving a value in [0, period + 1),
    // so the caller's loop runs at most period + 1 times; 0 when x is not finite.
    static double reduceWholeCycles (double x, double period, bool& wrapped) noexcept
    {
        if (!std::isfinite (x))
            return 0.0;
        wrapped = true;
        return x - period * std::floor ((x - 1.0) / period);
    }
};

} // namespace vesk
