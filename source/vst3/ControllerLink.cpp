/*
 * Keeps the single maker the VST3 deliverable hands over, and counts per thread the host picks in
 * progress; make calls that maker, or gives null when none was provided.
 */
#include "vst3/ControllerLink.h"

namespace vesk
{
namespace
{
ControllerLink::Maker& provided() noexcept
{
    static ControllerLink::Maker maker = nullptr;
    return maker;
}

// Per thread, so a pick under way on one thread is never seen from another; nested HostPick
// objects each add one.
thread_local int hostPicks = 0;
} // namespace

ControllerLink::HostPick::HostPick() noexcept
{
    ++hostPicks;
}

ControllerLink::HostPick::~HostPick()
{
    --hostPicks;
}

bool ControllerLink::hostPicksOnThisThread() noexcept
{
    return hostPicks > 0;
}

std::unique_ptr<ControllerLink> ControllerLink::make (juce::AudioProcessor& processor, const Options& options)
{
    return provided() != nullptr ? provided() (processor, options) : nullptr;
}

bool ControllerLink::provide (Maker maker) noexcept
{
    provided() = maker;
    return true;
}
} // namespace vesk
