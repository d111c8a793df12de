#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport
{
// A piece of a test run in a child process, so that a hang or a crash in it can't take the test
// run with it, or so that two processes can work on the same files at once.
class ForkedChild
{
public:
    // Starts body in a child; the child ends with the code body returns and runs nothing else.
    explicit ForkedChild (const std::function<int()>& body)
        : pid (::fork())
    {
        if (pid == 0)
            ::_exit (body());
    }

    ~ForkedChild()
    {
        if (pid > 0 && !finished)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }
    pid_t id() const { return pid; }

    // The child's exit code once it has ended; empty when it has not ended within the bound (a
    // generous one: it only stops a hang from holding the test run), or ended by a signal. A child
    // still running then is killed.
    std::optional<int> waitForExit (std::chrono::seconds bound = std::chrono::seconds (120))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (pid > 0 && !finished)
        {
            int status = 0;
            const auto got = ::waitpid (pid, &status, WNOHANG);
            if (got == pid)
            {
                finished = true;
                if (WIFEXITED (status))
                    return WEXITSTATUS (status);
                return std::nullopt;
            }
            if (got < 0 || std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        if (pid > 0 && !finished)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            finished = true;
        }
        return std::nullopt;
    }

    ForkedChild (const ForkedChild&) = delete;
    ForkedChild& operator= (const ForkedChild&) = delete;

private:
    const pid_t pid;
    bool finished = false;
};

// A one-shot start signal for children forked before it is given: each waits in
// waitForStart until the parent calls start, so their work overlaps.
class StartSignal
{
public:
    StartSignal()
    {
        if (::pipe (fds) != 0)
            fds[0] = fds[1] = -1;
    }

    ~StartSignal()
    {
        for (const int fd : fds)
            if (fd >= 0)
                ::close (fd);
    }

    // In a child: blocks until the parent starts (or has gone).
    void waitForStart()
    {
        ::close (fds[1]);
        fds[1] = -1;
        char c = 0;
        while (::read (fds[0], &c, 1) < 0 && errno == EINTR)
        {
        }
    }

    // In the parent: releases every waiting child (their reads see the end of the pipe).
    void start()
    {
        if (fds[1] >= 0)
            ::close (fds[1]);
        fds[1] = -1;
    }

    StartSignal (const StartSignal&) = delete;
    StartSignal& operator= (const StartSignal&) = delete;

private:
    int fds[2] = {-1, -1};
};
} // namespace testsupport
