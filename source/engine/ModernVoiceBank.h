#pragma once

#include "engine/ModernVoice.h"
#include "engine/ModernVoiceLanes.h"

namespace vesk
{

// The Modern engine's 16 voices. While the engine renders, the voices' per-sample state
// lives in vector lanes: sets of eight where the processor has AVX2, else sets of four
// (SSE2). Any access to a voice through the bank first writes that state back, so a voice
// read or changed from outside is always current, and the next sample loads the lanes
// again.
class ModernVoiceBank
{
public:
    static constexpr int size = 16;

    ModernVoice& operator[] (int index) noexcept
    {
        settle();
        return voices[index];
    }
    const ModernVoice& operator[] (int index) const noexcept
    {
        settle();
        return voices[index];
    }
    ModernVoice* begin() noexcept
    {
        settle();
        return voices;
    }
    ModernVoice* end() noexcept { return voices + size; }
    const ModernVoice* begin() const noexcept
    {
        settle();
        return voices;
    }
    const ModernVoice* end() const noexcept { return voices + size; }

    // The pitch multiplier of the copies in use of every sounding voice below `count`.
    void setPitchMultiplier (int count, double m) noexcept;

    // One sample of the first `count` voices, summed in voice order; `sounded` tells
    // whether any voice was sounding.
    float render (int count, bool& sounded) noexcept;

    // Eight-lane sets where the processor has AVX2 (the default), or four-lane sets.
    void useWideLanes (bool wide) noexcept;
    bool usesWideLanes() const noexcept { return wideLanes; }
    static bool processorHasAvx2() noexcept;

private:
    void settle() const noexcept;
    void load (int count) noexcept;
    template <int W> float renderSets (ModernVoiceLanes<W>* sets, bool& sounded) noexcept;

    mutable ModernVoice voices[size];
    mutable ModernVoiceLanes<4> narrowSets[size / 4];
    mutable ModernVoiceLanes<8> wideSets[size / 8];
    mutable bool live = false;
    bool wideLanes = processorHasAvx2();
    int liveCount = 0;
};

} // namespace vesk
