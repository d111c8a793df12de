/*
 * Moves the 16 voices into vector lane sets and back. render loads the sounding voices among the
 * first `count` into sets of four or eight lanes, but only when the lanes are not live or `count`
 * has changed. It then steps every set once and sums the W outputs of each set. settle stores each
 * loaded lane back into its voice and marks the lanes not live, so the next render reloads them.
 * live, liveCount and wideLanes are shared by all these methods.
 */
#include "engine/ModernVoiceBank.h"

#include <cstddef>

namespace vesk
{

namespace
{
// Runs fn (set, lane) for each voice index's place in sets of W lanes.
template <int W, typename Sets, typename Fn> void forEachLane (Sets& sets, Fn&& fn)
{
    // Voice i goes to set i / W, lane i % W: with W = 4, voice 6 is set 1, lane 2. size 16 divides
    // by both 4 and 8, so the set arrays are covered exactly.
    for (int i = 0; i < ModernVoiceBank::size; ++i)
        fn (i, sets[i / W], i % W);
}
} // namespace

bool ModernVoiceBank::processorHasAvx2() noexcept
{
    // Initializes the processor feature data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

void ModernVoiceBank::useWideLanes (bool wide) noexcept
{
    // The lanes of the current width go back into the voices before the width changes, since the
    // other width's sets hold no copy of them.
    settle();
    wideLanes = wide && processorHasAvx2();
}

void ModernVoiceBank::settle() const noexcept
{
    if (!live)
        return;
    // Cleared before storing, so settle never runs twice for the same load, even though every
    // accessor calls it.
    live = false;
    auto storeBack = [this] (int i, const auto& set, int lane)
    {
        // Cleared lanes (idle voices or those at or beyond the loaded count) hold nothing to
        // store, so their voices stay as they are.
        if (set.isLoaded (lane))
            set.store (lane, voices[i]);
    };
    if (wideLanes)
        forEachLane<8> (wideSets, storeBack);
    else
        forEachLane<4> (narrowSets, storeBack);
}

void ModernVoiceBank::load (int count) noexcept
{
    auto take = [this, count] (int i, auto& set, int lane)
    {
        // Idle voices and voices at or beyond `count` get an empty lane.
        if (i < count && !voices[i].isIdle())
            set.load (lane, voices[i]);
        else
            set.clear (lane);
    };
    if (wideLanes)
        forEachLane<8> (wideSets, take);
    else
        forEachLane<4> (narrowSets, take);
    live = true;
    // Kept so that a later render or setPitchMultiplier with another count reloads instead of
    // using these lanes.
    liveCount = count;
}

void ModernVoiceBank::setPitchMultiplier (int count, double m) noexcept
{
    // The lanes hold exactly these voices, so the multiplier is applied there without a store and
    // reload.
    if (live && count == liveCount)
    {
        if (wideLanes)
            for (auto& set : wideSets)
                set.setPitchMultiplier (m);
        else
            for (auto& set : narrowSets)
                set.setPitchMultiplier (m);
        return;
    }
    // Otherwise the voices are made current and changed directly; copies beyond a voice's
    // unisonCount keep their old multiplier.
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

template <int W> float ModernVoiceBank::renderSets (ModernVoiceLanes<W>* sets, bool& sounded) noexcept
{
    constexpr int count = size / W;
    ModernVoiceLanes<W>* all[(std::size_t)count];
    for (int i = 0; i < count; ++i)
        all[i] = &sets[i];
    // W values per set times size / W sets fill all 16 entries.
    alignas (32) float out[size];
    float sum = 0.0f;
    sounded = ModernVoiceLanes<W>::process (all, count, out);
    // When nothing sounded the sum stays 0 without reading out.
    if (sounded)
        for (float v : out)
            sum += v;
    return sum;
}

float ModernVoiceBank::render (int voiceCount, bool& sounded) noexcept
{
    // A changed voice count reloads the lanes, so voices entering or leaving the range take
    // effect.
    if (!live || voiceCount != liveCount)
    {
        settle();
        load (voiceCount);
    }
    return wideLanes ? renderSets (wideSets, sounded) : renderSets (narrowSets, sounded);
}

} // namespace vesk
