#include "support/AllocationCounter.h"

#include <cstddef>

// Every heap allocation of the test program goes through these, so one made anywhere on a counting thread is seen.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
}

namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

void noteAllocation() noexcept
{
    if (countingAllocations)
        ++allocationCount;
}
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }
}

namespace testsupport
{
void AllocationCounter::start() noexcept
{
    allocationCount = 0;
    countingAllocations = true;
}

long AllocationCounter::stop() noexcept
{
    countingAllocations = false;
    return allocationCount;
}
} // namespace testsupport
