/*
 * A background thread polls an eventfd together with the framework's registered descriptors, and
 * calls askForTurn when one of them is readable. It then polls only the eventfd until turnTaken
 * clears waitingForTurn and writes to it. descriptorsChanged and the destructor write to the same
 * eventfd to cut a poll short.
 */
#include "clap/ClapMessageLoopWatcher.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace vesk
{
ClapMessageLoopWatcher::ClapMessageLoopWatcher (std::function<void()> ask)
    : askForTurn (std::move (ask))
    , wakeFd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    // Without an eventfd no thread is started, so isWatching reports false.
    if (wakeFd < 0)
        return;

    try
    {
        thread = std::thread ([this] { run(); });
    }
    catch (...)
    {
        // If the thread cannot be created, the descriptor is closed and set to -1 so that wake and
        // the destructor skip it.
        close (wakeFd);
        wakeFd = -1;
    }
}

ClapMessageLoopWatcher::~ClapMessageLoopWatcher()
{
    stopping.store (true);
    // The wake interrupts a poll that has no timeout. Because stopping is set first, the woken
    // loop sees it and exits before the join.
    wake();

    if (thread.joinable())
        thread.join();

    if (wakeFd >= 0)
        close (wakeFd);
}

void ClapMessageLoopWatcher::turnTaken() noexcept
{
    // With exchange, only the call that clears the flag wakes the thread, so repeated calls add no
    // wakeups.
    if (waitingForTurn.exchange (false))
        wake();
}

void ClapMessageLoopWatcher::descriptorsChanged() noexcept
{
    wake();
}

void ClapMessageLoopWatcher::wake() noexcept
{
    if (wakeFd < 0)
        return;

    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write (wakeFd, &one, sizeof (one));
}

void ClapMessageLoopWatcher::drainWakeups() noexcept
{
    std::uint64_t count = 0;
    // One read returns and resets the whole eventfd counter, so several stacked wakes are drained
    // at once.
    [[maybe_unused]] const auto got = read (wakeFd, &count, sizeof (count));
}

void ClapMessageLoopWatcher::run()
{
    std::vector<pollfd> polled;

    while (!stopping.load())
    {
        try
        {
            // Until the main thread has had its turn, the data that woke us is still there.
            if (waitingForTurn.load())
            {
                pollfd wakeup{wakeFd, POLLIN, 0};
                poll (&wakeup, 1, -1);
                drainWakeups();
                continue;
            }

            // The set is read afresh each time: the editor's X11 connection comes and goes.
            const auto fds = juce::LinuxEventLoopInternal::getRegisteredFds();
            polled.clear();
            polled.push_back ({wakeFd, POLLIN, 0});
            for (const auto fd : fds)
                polled.push_back ({fd, POLLIN, 0});

            // If poll fails or is interrupted, the loop simply starts over.
            if (poll (polled.data(), (nfds_t)polled.size(), -1) <= 0)
                continue;

            if (polled.front().revents != 0)
                drainWakeups();

            const bool ready =
                std::any_of (polled.begin() + 1, polled.end(), [] (const pollfd& p) { return p.revents != 0; });

            if (ready && !stopping.load())
            {
                waitingForTurn.store (true);
                askForTurn();
            }
        }
        catch (...)
        {
            // Out of memory for the descriptor list: look again.
        }
    }
}
} // namespace vesk
