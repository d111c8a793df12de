#pragma once

#include <atomic>
#include <limits>
#include <mutex>

namespace vesk
{
// A program that the host asked for on a thread that renders blocks, kept until a thread that may allocate selects
// it; and the lock under which selections, restores and saves that tell the host nothing run one at a time.
//
// A VST3 host may set the program parameter on its edit controller from its process thread, and the VST3 wrapper
// asks for the program right there. Selecting it there would allocate, so the request is only recorded, lock-free,
// and the processor selects it off the audio path. Everywhere else a program is selected on the caller's thread,
// which never waits for a thread of the plug-in's.
class ProgramRequest
{
public:
    static constexpr int none = std::numeric_limits<int>::min();

    // Called by every thread that renders blocks, at each block; allocates nothing once the thread rendered a block.
    static void noteBlockThread() noexcept;
    static bool onBlockThread() noexcept;

    // Any thread; lock-free. A later request replaces an earlier one.
    void ask (int index) noexcept;
    // The index asked for and not yet taken, or none.
    int pending() const noexcept;
    // The index asked for, or none; the request is gone afterwards.
    int take() noexcept;

    // Held by a selection, a restore or a save while it changes or reads the sound; never while the host is called.
    std::unique_lock<std::recursive_mutex> lock();

    // A program was selected where the host could not be told of its values; the next call from a host thread
    // outside the audio path tells it.
    void valuesChangedUnheard() noexcept;
    // True once after valuesChangedUnheard.
    bool takeUnheardValues() noexcept;

private:
    std::atomic<int> requested{none};
    std::atomic<bool> unheardValues{false};
    std::recursive_mutex selecting;
};
} // namespace vesk
