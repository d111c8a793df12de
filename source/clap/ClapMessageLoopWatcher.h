#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace vesk
{
// For a host that neither calls a timer of the plug-in's nor watches file descriptors for it: a thread that
// watches the framework's file descriptors (its message queue, the X11 connection) and, when one of them has
// data, asks for a turn on the host's main thread, where the framework's messages are dispatched. It then waits
// until that turn was taken before it looks again, so it never spins on data that waits for the main thread,
// and it dispatches nothing itself.
class ClapMessageLoopWatcher
{
public:
    // askForTurn runs on the watching thread.
    explicit ClapMessageLoopWatcher (std::function<void()> askForTurn);
    ~ClapMessageLoopWatcher();

    // False when the system gave no means to wake the thread; then nothing is watched.
    bool isWatching() const noexcept { return thread.joinable(); }

    // The host's main thread has dispatched the framework's messages.
    void turnTaken() noexcept;
    // The framework registered or removed a file descriptor.
    void descriptorsChanged() noexcept;

private:
    void run();
    void wake() noexcept;
    void drainWakeups() noexcept;

    std::function<void()> askForTurn;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> waitingForTurn{false};
    std::thread thread;

    ClapMessageLoopWatcher (const ClapMessageLoopWatcher&) = delete;
    ClapMessageLoopWatcher& operator= (const ClapMessageLoopWatcher&) = delete;
};
} // namespace vesk
