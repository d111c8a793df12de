/*
 * Keeps the last four values sent, each packed with an in-use bit and its 31-bit place in the send
 * order; cameBack finds the newest matching slot, then clears it and every older one.
 */
#include "vst3/Echoes.h"

namespace vesk
{
namespace
{
constexpr std::uint64_t inUse = std::uint64_t{1} << 31;
constexpr std::uint32_t placeMask = 0x7fffffffu;

std::uint32_t valueOf (std::uint64_t slot) noexcept
{
    return (std::uint32_t) (slot >> 32);
}

std::uint32_t placeOf (std::uint64_t slot) noexcept
{
    return (std::uint32_t)slot & placeMask;
}

// Whether a was sent before b.
bool before (std::uint64_t a, std::uint64_t b) noexcept
{
    // Places wrap: a at 0x7ffffffe and b at 1 give distance 3, so a counts as before b.
    const auto distance = (placeOf (b) - placeOf (a)) & placeMask;
    return distance != 0 && distance < (placeMask >> 1);
}
} // namespace

void Echoes::sent (std::uint32_t value) noexcept
{
    const auto place = count.fetch_add (1);
    slots[place % kept].store ((std::uint64_t{value} << 32) | inUse | (place & placeMask));
}

bool Echoes::cameBack (std::uint32_t value) noexcept
{
    // Every stored slot has inUse set, so zero here means nothing matched.
    std::uint64_t newest = 0;
    for (auto& slot : slots)
        if (const auto s = slot.load(); (s & inUse) != 0 && valueOf (s) == value && (newest == 0 || before (newest, s)))
            newest = s;
    if (newest == 0)
        return false;
    for (auto& slot : slots)
        if (auto s = slot.load(); (s & inUse) != 0 && (s == newest || before (s, newest)))
            slot.compare_exchange_strong (s, 0);
    return true;
}
} // namespace vesk
