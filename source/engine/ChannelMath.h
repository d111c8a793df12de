#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Small per-sample helpers shared by the chip's tone voices.
namespace vesk::channelmath
{

// Rates that are zero, negative or not finite would stall the phase loops, so setters keep their last good rate.
inline bool isUsableSampleRate (double sr)
{
    return std::isfinite (sr) && sr > 0.0;
}

// Levels 0..N-1 of a unipolar counter mapped onto -1..+1 as k / halfScale - 1, for reading from a table.
template <std::size_t N> constexpr std::array<float, N> makeCounterLevels (float halfScale)
{
    std::array<float, N> levels{};
    for (std::size_t k = 0; k < N; ++k)
        levels[k] = static_cast<float> (k) / halfScale - 1.0f;
    return levels;
}

// One-pole coefficient of the 1.5 ms on/off gate, in single precision.
inline float gateCoefficient (double sr)
{
    return 1.0f - std::exp (-1.0f / (static_cast<float> (sr) * 0.0015f));
}

// A tone voice's move to a new sample rate: its phase step and gate smoothing follow a usable rate; an
// unusable one changes nothing and returns false.
inline bool followSampleRate (double sr, float frequency, double& sampleRate, double& phaseIncrement, float& gateCoeff)
{
    if (!isUsableSampleRate (sr))
        return false;
    sampleRate = sr;
    phaseIncrement = frequency / sr;
    gateCoeff = gateCoefficient (sr);
    return true;
}

// Envelope and volume steps 0-15 as fractions of full scale (v / 15).
inline constexpr std::array<float, 16> volumeScale = {0.0f / 15.0f,  1.0f / 15.0f,  2.0f / 15.0f,  3.0f / 15.0f,
                                                      4.0f / 15.0f,  5.0f / 15.0f,  6.0f / 15.0f,  7.0f / 15.0f,
                                                      8.0f / 15.0f,  9.0f / 15.0f,  10.0f / 15.0f, 11.0f / 15.0f,
                                                      12.0f / 15.0f, 13.0f / 15.0f, 14.0f / 15.0f, 15.0f / 15.0f};

// The distance from phase t (and from u, the phase past the falling edge) to the nearer edge of the square.
inline float edgeDistance (float t, float u)
{
    return std::min (std::min (t, 1.0f - t), std::min (u, 1.0f - u));
}

// Level s of a square near its edges, with both edges band-limited by polyBLEP.
inline float blepEdges (float s, float t, float u, float dt)
{
    if (t < dt)
    {
        const float x = t / dt;
        s += 2.0f * x - x * x - 1.0f;
    }
    else if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) / dt;
        s += x * x + 2.0f * x + 1.0f;
    }

    if (u < dt)
    {
        const float x = u / dt;
        s -= 2.0f * x - x * x - 1.0f;
    }
    else if (u > 1.0f - dt)
    {
        const float x = (u - 1.0f) / dt;
        s -= x * x + 2.0f * x + 1.0f;
    }
    return s;
}

// A square of the given duty at phase t with both edges band-limited by polyBLEP; dt is the phase step.
inline float polyBlepSquare (float t, float dt, float duty)
{
    const float s = t < duty ? 1.0f : -1.0f;
    float u = t - duty;
    if (u < 0.0f)
        u += 1.0f;

    // Most samples are more than one step away from both edges: one test covers them.
    if (!(dt > 0.0f) || edgeDistance (t, u) >= dt)
        return s;
    return blepEdges (s, t, u, dt);
}

// polyBlepSquare for consecutive samples of one voice. After a sample that lies well inside a flat part of the
// wave it counts how many following samples certainly stay flat (two samples short of the next edge region, to
// absorb rounding) and returns the cached level for those without evaluating the edges. plainSamples must be
// zeroed whenever the phase, step or duty changes other than by advancing one sample.
// countPlain false leaves plainSamples at 0 instead, for a caller that changes the step before the next sample.
inline float squareSample (double phase, double increment, float duty, int& plainSamples, float& plainLevel,
                           bool countPlain = true)
{
    if (plainSamples > 0)
    {
        --plainSamples;
        return plainLevel;
    }

    const float t = static_cast<float> (phase);
    const float dt = static_cast<float> (increment);
    const bool high = t < duty;
    const float s = high ? 1.0f : -1.0f;
    const float u = high ? t - duty + 1.0f : t - duty;
    if (!(dt > 0.0f))
        return s;
    if (edgeDistance (t, u) >= dt)
    {
        if (!countPlain)
            return s;
        const double flatEnd = (high ? static_cast<double> (duty) : 1.0) - 3.0 * increment;
        const double ahead = (flatEnd - phase) / increment;
        plainSamples = ahead > 0.0 ? static_cast<int> (std::min (ahead, 1.0e6)) : 0;
        plainLevel = s;
        return s;
    }
    return blepEdges (s, t, u, dt);
}

// A duty change waits for the next period start while a note is held, else applies at once.
inline void setDutyOrDefer (float value, bool noteActive, float& duty, float& pendingDuty)
{
    if (noteActive)
    {
        pendingDuty = value;
    }
    else
    {
        duty = value;
        pendingDuty = -1.0f;
    }
}

// Advances a square's phase by one sample; a deferred duty takes over at the wrap.
inline void advanceSquarePhase (double& phase, double increment, float& duty, float& pendingDuty)
{
    phase += increment;
    if (phase >= 1.0)
    {
        phase -= std::floor (phase);
        if (pendingDuty >= 0.0f)
        {
            duty = pendingDuty;
            pendingDuty = -1.0f;
        }
    }
}

// The block path of a square voice whose gate has settled: n samples, each level (s x volume x gate) written stride
// apart, where s is the square with its band-limited edges as squareSample gives it. Runs on the flat parts of the
// wave hold one level and only move the phase; like squareSample's, they end a few steps short of the next edge.
template <typename Level>
void renderSettledSquare (double& phase, double increment, float& duty, float& pendingDuty, float volume, float gate,
                          float* out, int stride, int n, Level& level)
{
    const float dt = static_cast<float> (increment);
    const double inverse = 1.0 / increment;
    const float highLevel = level (1.0f * volume * gate);
    const float lowLevel = level (-1.0f * volume * gate);
    double p = phase;
    int i = 0;
    while (i < n)
    {
        const float t = static_cast<float> (p);
        const bool high = t < duty;
        const float s = high ? 1.0f : -1.0f;
        const float u = high ? t - duty + 1.0f : t - duty;
        if (edgeDistance (t, u) >= dt)
        {
            // One sample fewer than squareSample would count, for the rounding of the reciprocal.
            const double ahead = ((high ? static_cast<double> (duty) : 1.0) - 3.0 * increment - p) * inverse - 1.0;
            const int run = std::min (n - i, 1 + (ahead > 0.0 ? static_cast<int> (std::min (ahead, 1.0e6)) : 0));
            const float v = high ? highLevel : lowLevel;
            // The run ends short of the next edge, so the phase cannot wrap inside it.
            for (int k = 0; k < run; ++k, ++i)
            {
                out[i * stride] = v;
                p += increment;
            }
        }
        else
        {
            out[i * stride] = level (blepEdges (s, t, u, dt) * volume * gate);
            advanceSquarePhase (p, increment, duty, pendingDuty);
            ++i;
        }
    }
    phase = p;
}

// Maps a voice's raw samples to its output levels for the block path, recomputing only when the raw sample changed:
// most voices hold one value for many samples.
template <typename Map> class LevelCache
{
public:
    explicit LevelCache (Map m)
        : map (m)
    {
    }

    // Compared bit for bit: -0 and +0 can map to zeros of different sign.
    float operator() (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        if (bits != lastIn || !valid)
        {
            lastIn = bits;
            valid = true;
            lastOut = map (x);
        }
        return lastOut;
    }

private:
    Map map;
    std::uint32_t lastIn = 0;
    bool valid = false;
    float lastOut = 0.0f;
};

// Writes value into n entries spaced stride apart.
inline void fillStrided (float* out, int stride, int n, float value)
{
    for (int i = 0; i < n; ++i)
        out[i * stride] = value;
}

// The block path of a voice without runs of its own: n samples through process(), spaced stride apart.
template <typename Voice, typename Level>
void renderEachSample (Voice& voice, float* out, int stride, int n, Level& level)
{
    for (int i = 0; i < n; ++i)
        out[i * stride] = level (voice.process());
}

// The block path of a voice whose frequency is set sample by sample: before each sample i after the first,
// setFrequency (hz[i * stride]) unless that is keep; the first sample's frequency, set before that sample's frame
// clock, is already in force. The same output as those calls interleaved with n calls of process().
template <typename Voice, typename Level>
void renderWithPitch (Voice& voice, const float* hz, float keep, float* out, int stride, int n, Level& level)
{
    for (int i = 0; i < n; ++i)
    {
        if (i > 0 && hz[i * stride] != keep)
            voice.setFrequency (hz[i * stride]);
        out[i * stride] = level (voice.process());
    }
}

// The block path of a voice that stays silent for the whole block (no phase step, or off with its gate closed):
// fills the block with the silent level and returns true, leaving the voice as process() would.
template <typename Level>
bool renderSilence (double increment, bool active, float& gate, float* out, int stride, int n, Level& level)
{
    if (increment > 0.0 && (active || gate > 0.0001f))
        return false;
    if (increment > 0.0 && n > 0)
        gate = 0.0f;
    fillStrided (out, stride, n, level (0.0f));
    return true;
}

// True when the one-pole gate would not move this sample: once settled, it stays put while its target does.
inline bool gateSettled (float gate, float target, float coeff);

// The start of a gated voice's block path: the whole block when the voice stays silent, else the samples while its
// gate still moves, through process(). Returns the samples done; when fewer than n, the voice sounds with its gate
// settled.
template <typename Voice, typename Level>
int renderUntilSettled (Voice& voice, bool active, float* out, int stride, int n, Level& level)
{
    if (renderSilence (voice.phaseIncrement, active, voice.gate, out, stride, n, level))
        return n;
    int i = 0;
    while (i < n && !(active && gateSettled (voice.gate, 1.0f, voice.gateCoeff)))
        out[(i++) * stride] = level (voice.process());
    return i;
}

// True when the one-pole gate would not move this sample: once settled, it stays put while its target does.
inline bool gateSettled (float gate, float target, float coeff)
{
    return gate + (target - gate) * coeff == gate;
}

} // namespace vesk::channelmath
