#pragma once

#include <utility>

namespace testsupport
{
// Counts the heap allocations (malloc, calloc, realloc) that the calling thread makes: those of our code, the
// engines, the framework, and of a plug-in loaded into the test program. A program that uses it compiles
// support/AllocationCounter.cpp, which replaces the allocator's entry points.
class AllocationCounter
{
public:
    static void start() noexcept;
    // The allocations since start on this thread; counting stops.
    static long stop() noexcept;

    template <typename Body> static long during (Body&& body)
    {
        start();
        std::forward<Body> (body)();
        return stop();
    }
};
} // namespace testsupport
