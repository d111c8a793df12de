#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk
{
// Values sent one way that may come back the other way: values a block reported to the host, which it may hand back to
// the edit controller later, or programs the host set through the controller, which it may pass in a block's input
// queue as well. Each comes back at most once, and one that comes back takes every value sent before it along (the
// host hands back in order, or not at all). The last few values sent are kept. Lock-free, on any thread.
class Echoes
{
public:
    // firstPlace: where the count of values sent starts (it wraps; a test starts it near that).
    explicit Echoes (std::uint32_t firstPlace = 0) noexcept
        : count (firstPlace)
    {
    }

    void sent (std::uint32_t value) noexcept;
    // Whether the value is one sent that had not come back yet.
    bool cameBack (std::uint32_t value) noexcept;

private:
    static constexpr std::size_t kept = 4;
    // Each slot: the value above, then a bit for a slot in use, then the place of the value among those sent (31 bits,
    // compared by difference: the kept ones are never far apart).
    std::array<std::atomic<std::uint64_t>, kept> slots{};
    std::atomic<std::uint32_t> count;
};
} // namespace vesk
