#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

namespace vesk
{
// A program that the host asked for on a thread other than the message thread, kept until the message
// thread selects it.
//
// Hosts pick programs from any thread, their audio thread among them (a VST3 host sets the program
// parameter on the edit controller from its process thread, and the VST3 wrapper selects the program
// right there). Selecting one there would allocate, and a format wrapper passes the changed values on to
// the host only when they change on the message thread. So a request is recorded here, lock-free, and the
// processor selects it on the message thread, where the host hears of every value. A thread that renders
// no blocks waits for that (bounded), so that what it does next (an edit, a save, a restore) comes after
// the program, as it would have had the program been selected right there.
//
// Selections, restores and saves run one at a time under lock(): a host that asks for a program on its
// audio thread and then saves gets the program in the state, and a restored state replaces a program
// asked for before it.
class ProgramRequest
{
public:
    static constexpr int none = std::numeric_limits<int>::min();

    // Called by every thread that renders blocks, at each block; lock-free, allocates nothing.
    void noteBlockThread() noexcept;
    bool onBlockThread() const noexcept;

    // Any thread; lock-free, allocates nothing. A later request replaces an earlier one. Returns the
    // request's number for waitUntilAnswered.
    std::uint32_t ask (int index) noexcept;

    // The index asked for and not yet taken, or none.
    int pending() const noexcept;

    std::unique_lock<std::recursive_mutex> lock();
    // Not owning the lock when another thread holds it.
    std::unique_lock<std::recursive_mutex> tryLock();

    // Under lock(): the index asked for, or none; the request is gone afterwards.
    int take() noexcept;
    // Under lock(), once what was taken is selected or replaced: wakes the threads waiting for it.
    void answered();
    // False when the request was not answered within the time.
    bool waitUntilAnswered (std::uint32_t number, int milliseconds);

    // A program selected off the message thread changed values that the host has not heard of.
    void valuesChangedUnheard() noexcept;
    // True once after valuesChangedUnheard.
    bool takeUnheardValues() noexcept;

private:
    std::atomic<int> requested{none};
    std::atomic<std::uint32_t> asked{0};
    std::uint32_t taken = 0;
    std::atomic<bool> unheardValues{false};
    std::recursive_mutex selecting;

    std::mutex answerLock;
    std::condition_variable answer;
    std::uint32_t answeredUpTo = 0;

    static constexpr std::size_t maxBlockThreads = 8;
    std::array<std::atomic<juce::Thread::ThreadID>, maxBlockThreads> blockThreads{};
};
} // namespace vesk
