#pragma once

#include <algorithm>

namespace vesk
{
// Follows whether a delay buffer may still hold a value at or above the silence floor,
// from the peak of what each block wrote into it: once nothing loud has been written for
// as many samples as the buffer holds, everything in it lies below the floor.
class TailMeter
{
public:
    // -120 dBFS.
    static constexpr float silenceFloor = 1.0e-6f;

    void endBlock (float blockPeak, int numSamples) noexcept
    {
        // A NaN peak counts as loud.
        if (!(blockPeak < silenceFloor))
            quietSamples = 0;
        else
            quietSamples = std::min (quietSamples + std::max (numSamples, 0), quietCap);
    }

    bool holdsSignal (int bufferLength) const noexcept { return quietSamples < bufferLength; }
    void clear() noexcept { quietSamples = quietCap; }

private:
    static constexpr int quietCap = 1 << 30;
    int quietSamples = quietCap;
};
} // namespace vesk
