#pragma once

#include "engine/ModernVoice.h"
#include "engine/ModernVoiceLanes.h"

namespace vesk
{

// The Modern engine's 16 voices. While the engine renders, the voices' per-sample state
// lives in vector lanes, four voices to a set; any access to a voice through the bank
// first writes that state back, so a voice read or changed from outside is always
// current, and the next sample loads the lanes again.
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

private:
    void settle() const noexcept;
    void load (int count) noexcept;

    static constexpr int sets = size / ModernVoiceLanes::width;
    static_assert (sets <= ModernVoiceLanes::maxSets);

    mutable ModernVoice voices[size];
    mutable ModernVoiceLanes lanes[sets];
    mutable bool live = false;
    int liveCount = 0;
};

} // namespace vesk
