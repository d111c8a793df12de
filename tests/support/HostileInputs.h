#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport
{
// A document whose root (named root) holds elements nested depth levels below it: far past what
// the recursive parser survives when depth runs into the tens of thousands.
inline juce::String nestedXml (const juce::String& root, int depth, const juce::String& attributes = {})
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << root << attributes << ">";
    for (int i = 0; i < depth; ++i)
        out << "<a>";
    for (int i = 0; i < depth; ++i)
        out << "</a>";
    out << "</" << root << ">\n";
    return out.toString();
}

// The text of the state blocks copyXmlToBinary writes, for a document given as text.
inline juce::MemoryBlock stateBlock (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    const auto* utf8 = xmlText.toRawUTF8();
    const auto size = xmlText.getNumBytesAsUTF8() + 1;
    out.writeInt (0x21324356);
    out.writeInt ((int)size);
    out.write (utf8, size);
    out.flush();
    return block;
}

// Lets the process's address space grow by at most bytes from its present size; for a child
// that must show a reader keeps its memory in bounds.
inline void limitAddressSpaceGrowth (size_t bytes)
{
    size_t pages = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose (statm);
    }
    const rlimit limit{pages * (size_t)::sysconf (_SC_PAGESIZE) + bytes, RLIM_INFINITY};
    ::setrlimit (RLIMIT_AS, &limit);
}

// Runs each body in a forked child of its own, all at once, and reports whether every one
// finished (exit status 0) within the time limit; children still running then are killed. For
// readers that could block forever, so that a regression fails the test instead of hanging it,
// and for changes made by several processes at the same time.
inline bool finishInChildren (const std::vector<std::function<bool()>>& bodies, std::chrono::milliseconds limit)
{
    std::vector<pid_t> running;
    bool allPassed = true;
    for (const auto& body : bodies)
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit (body() ? 0 : 1);
        if (child < 0)
            allPassed = false;
        else
            running.push_back (child);
    }

    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!running.empty() && std::chrono::steady_clock::now() < deadline)
    {
        for (auto it = running.begin(); it != running.end();)
        {
            int status = 0;
            const auto done = ::waitpid (*it, &status, WNOHANG);
            if (done == 0)
            {
                ++it;
                continue;
            }
            allPassed = allPassed && done == *it && WIFEXITED (status) && WEXITSTATUS (status) == 0;
            it = running.erase (it);
        }
        if (!running.empty())
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    for (const auto child : running)
    {
        int status = 0;
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
    }
    return allPassed && running.empty();
}

inline bool finishesInChild (const std::function<bool()>& body, std::chrono::milliseconds limit)
{
    return finishInChildren ({body}, limit);
}
} // namespace testsupport
