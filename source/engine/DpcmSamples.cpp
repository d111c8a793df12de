/*
 * Synthesizes the four factory drums at one DPCM playback rate, normalises each, and encodes it
 * with the delta encoder also used for WAV files. The drums are built once into a function-local
 * static, so the first call pays the cost; prepareDpcmSamples makes that call ahead of audio. Each
 * drum sums decaying sines and noise from a fixed-seed generator, so the encoded bytes come out
 * the same on every run.
 */
#include "engine/DpcmSamples.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk
{

namespace
{
// The fastest NTSC rate, 54 CPU cycles per bit, about 33144 samples per second, so the drums keep
// their pitch on rate index 15.
constexpr double drumRate = 1789772.5 / 54.0;
constexpr double twoPi = 6.283185307179586476925286766559;

// The noise source of the drums: a 32-bit LCG restarted for each drum.
struct DrumNoise
{
    uint32_t state = 324508639u;

    float next()
    {
        state = state * 1664525u + 1013904223u;
        // The top 23 bits scaled by 1/2^22 span 0 to just under 2, so the result lies in -1..1.
        return static_cast<float> (state >> 9) * (1.0f / 4194304.0f) - 1.0f;
    }
};

int drumLength (double seconds)
{
    // Truncates: 0.11 s gives 3645 samples.
    return static_cast<int> (seconds * drumRate);
}

std::vector<float> makeKick()
{
    std::vector<float> out (static_cast<size_t> (drumLength (0.11)));
    DrumNoise noise;
    double p = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double> (i) / drumRate;
        p += twoPi * 64.0 / drumRate;
        const double body = std::exp (-t / 0.032) * (std::sin (p) + 0.28 * std::sin (2.0 * p));
        double click = 0.0;
        // Noise is drawn only during the first 4 ms, while the click lasts.
        if (t < 0.004)
        {
            const double r = noise.next();
            click = (0.15 * r + 0.42 * std::sin (3.5 * p)) * std::exp (-t / 0.0012);
        }
        // tanh keeps the boosted sum inside -1..1.
        out[i] = static_cast<float> (std::tanh (1.45 * (body + click)));
    }
    return out;
}

std::vector<float> makeSnare()
{
    std::vector<float> out (static_cast<size_t> (drumLength (0.12)));
    DrumNoise noise;
    double a = 0.0;
    double b = 0.0;
    float n = 0.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double> (i) / drumRate;
        const double tone = 0.5 * std::exp (-t / 0.022) * (0.8 * std::sin (a) + 0.4 * std::sin (b));
        a += twoPi * 165.0 / drumRate;
        b += twoPi * 240.0 / drumRate;
        const float r = noise.next();
        // A one-pole low-pass on the noise; the hi-hat's larger coefficient follows the input more
        // closely and keeps more high end.
        n = n + (r - n) * 0.43374917f;
        out[i] = static_cast<float> (tone + 1.3 * std::exp (-t / 0.075) * static_cast<double> (n));
    }
    return out;
}

std::vector<float> makeHiHat()
{
    std::vector<float> out (static_cast<size_t> (drumLength (0.045)));
    DrumNoise noise;
    float n = 0.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double> (i) / drumRate;
        const float r = noise.next();
        n = n + (r - n) * 0.67936f;
        out[i] = static_cast<float> (std::exp (-t / 0.01) * static_cast<double> (n));
    }
    return out;
}

std::vector<float> makeTom()
{
    std::vector<float> out (static_cast<size_t> (drumLength (0.16)));
    double p = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double> (i) / drumRate;
        // The pitch starts at 110 + 90 = 200 Hz and glides toward 110 Hz as the exponential
        // decays.
        p += twoPi * (110.0 + 90.0 * std::exp (-t / 0.04)) / drumRate;
        out[i] = static_cast<float> (std::sin (p) * std::exp (-t / 0.08) +
                                     0.35 * std::exp (-t / 0.003) * std::sin (3.0 * p));
    }
    return out;
}

void normalise (std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const float s : samples)
        peak = std::max (peak, std::abs (s));
    // A near-silent buffer is left as it is rather than blown up; otherwise the peak becomes 0.97.
    if (peak > 1.0e-6f)
    {
        const float scale = 0.97f / peak;
        for (auto& s : samples)
            s *= scale;
    }
}

std::vector<uint8_t> encodeDmc (const std::vector<float>& samples)
{
    return encodeDpcmDeltas (samples.data(), samples.size());
}

std::vector<uint8_t> makeDrum (std::vector<float> samples)
{
    normalise (samples);
    return encodeDmc (samples);
}

const std::array<std::vector<uint8_t>, 4>& factoryDrums()
{
    static const std::array<std::vector<uint8_t>, 4> cache{makeDrum (makeKick()), makeDrum (makeSnare()),
                                                           makeDrum (makeHiHat()), makeDrum (makeTom())};
    return cache;
}
} // namespace

std::vector<uint8_t> encodeDpcmDeltas (const float* samples, size_t count)
{
    std::vector<uint8_t> bytes;
    // One bit per input sample, rounded up to whole bytes.
    bytes.reserve ((count + 7) / 8);
    int level = 64;
    uint8_t current = 0;
    int bit = 0;
    for (size_t i = 0; i < count; ++i)
    {
        float s = samples[i];
        s = std::isnan (s) ? 0.0f : std::clamp (s, -1.0f, 1.0f);
        // Maps -1..1 onto levels 0..127: 0.0 gives 63 and 1.0 gives 127.
        const int target = std::clamp (static_cast<int> ((1.0f + s) * 63.5f), 0, 127);
        // A 1 bit steps up by 2 and a 0 bit steps down. A level equal to the target also steps
        // down, so a steady input alternates around it.
        if (level < target)
        {
            current = static_cast<uint8_t> (current | (1u << bit));
            level = std::min (level + 2, 127);
        }
        else
        {
            level = std::max (level - 2, 0);
        }
        if (++bit == 8)
        {
            bytes.push_back (current);
            current = 0;
            bit = 0;
        }
    }
    // A partial last byte is padded with zero bits, which play as down-steps.
    if (bit > 0)
        bytes.push_back (current);
    return bytes;
}

const std::vector<uint8_t>& getDpcmSample (int index)
{
    const auto& drums = factoryDrums();
    // Any index outside 0..3 gives the Kick.
    return drums[index >= 0 && index < 4 ? static_cast<size_t> (index) : 0];
}

void prepareDpcmSamples()
{
    (void)factoryDrums();
}

} // namespace vesk
