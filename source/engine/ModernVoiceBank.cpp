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
    bool started[sets];
    sounded = false;
    for (int i = 0; i < sets; ++i)
        sounded |= started[i] = lanes[i].startSample();
    float sum = 0.0f;
    if (!sounded)
        return sum;
    ModernVoiceLanes* tuning[sets];
    int count = 0;
    for (int i = 0; i < sets; ++i)
        if (started[i])
            tuning[count++] = &lanes[i];
    ModernVoiceLanes::tuneFilters (tuning, count);
    for (int i = 0; i < sets; ++i)
    {
        if (!started[i])
            continue;
        alignas (16) float out[ModernVoiceLanes::width];
        _mm_store_ps (out, lanes[i].finishSample());
        for (float s : out)
            sum += s;
    }
    return sum;
}

} // namespace vesk
