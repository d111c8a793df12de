#include "engine/ModernVoiceBank.h"

namespace vesk
{

void ModernVoiceBank::settle() const noexcept
{
    if (!live)
        return;
    live = false;
    for (int i = 0; i < size; ++i)
    {
        const auto& set = lanes[i / ModernVoiceLanes::width];
        if (set.isLoaded (i % ModernVoiceLanes::width))
            set.store (i % ModernVoiceLanes::width, voices[i]);
    }
}

void ModernVoiceBank::load (int count) noexcept
{
    for (int i = 0; i < size; ++i)
    {
        auto& set = lanes[i / ModernVoiceLanes::width];
        if (i < count && !voices[i].isIdle())
            set.load (i % ModernVoiceLanes::width, voices[i]);
        else
            set.clear (i % ModernVoiceLanes::width);
    }
    live = true;
    liveCount = count;
}

void ModernVoiceBank::setPitchMultiplier (int count, double m) noexcept
{
    if (live && count == liveCount)
    {
        for (auto& set : lanes)
            set.setPitchMultiplier (m);
        return;
    }
    settle();
    for (int i = 0; i < count; ++i)
    {
        ModernVoice& v = voices[i];
        if (v.isIdle())
            continue;
        for (int k = 0; k < v.unisonCount; ++k)
            v.oscA[k].pitchMultiplier = v.oscB[k].pitchMultiplier = m;
    }
}

float ModernVoiceBank::render (int voiceCount, bool& sounded) noexcept
{
    if (!live || voiceCount != liveCount)
    {
        settle();
        load (voiceCount);
    }
    ModernVoiceLanes* all[sets];
    for (int i = 0; i < sets; ++i)
        all[i] = &lanes[i];
    __m128 out[sets];
    float sum = 0.0f;
    sounded = ModernVoiceLanes::process (all, sets, out);
    if (!sounded)
        return sum;
    for (const __m128& set : out)
    {
        alignas (16) float values[ModernVoiceLanes::width];
        _mm_store_ps (values, set);
        for (float v : values)
            sum += v;
    }
    return sum;
}

} // namespace vesk
