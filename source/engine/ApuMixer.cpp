#include "engine/ApuMixer.h"

namespace vesk
{

namespace
{
// Settled single-precision gates sit just below 1, so every truncation gets this margin; without it
// neighbouring volume steps collapse onto one level.
constexpr float truncationMargin = 1e-3f;

// Truncates v (with the margin) into 0..maxValue; NaN counts as 0.
int truncateClamped (float v, int maxValue)
{
    if (!(v > 0.0f))
        return 0;
    const float limited = v + truncationMargin;
    return limited >= static_cast<float> (maxValue) ? maxValue : static_cast<int> (limited);
}

// A bipolar -1..+1 voice as the chip's integer level 0..maxLevel.
float bipolarLevel (float x, int maxLevel)
{
    return static_cast<float> (truncateClamped ((x + 1.0f) * 0.5f * static_cast<float> (maxLevel), maxLevel));
}
} // namespace

void ApuMixer::mixIndividual (float pulse1, float pulse2, float triangle, float noise, float dpcm, float* out) const
{
    const auto& tables = getMixerTables();
    const auto tnd = [&tables] (int index) { return tables[static_cast<std::size_t> (tndOffset + index)]; };

    out[0] = tables[static_cast<std::size_t> (truncateClamped (bipolarLevel (pulse1, 15) * pulse1Gain, 30))] * 4.0f;
    out[1] = tables[static_cast<std::size_t> (truncateClamped (bipolarLevel (pulse2, 15) * pulse2Gain, 30))] * 4.0f;
    out[2] = tnd (truncateClamped (bipolarLevel (triangle, 15) * triangleGain * 3.0f, 202)) * 2.0f;

    float n = noise * 15.0f;
    n = n > 15.0f ? 15.0f : (n > 0.0f ? n : 0.0f);
    out[3] = tnd (truncateClamped (n * noiseGain * 2.0f, 202)) * 2.0f;

    out[4] = tnd (truncateClamped (bipolarLevel (dpcm, 127) * dpcmGain, 202)) * 2.0f;
}

} // namespace vesk
