#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <cstddef>
#include <execinfo.h>
#include <pthread.h>

// Every heap allocation of the test program goes through these, so one made anywhere on a counting thread is seen.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);

    // The C library's own mutex lock under its other name, which the test program's pthread_mutex_lock hands on to.
    int brennikLibcMutexLock (pthread_mutex_t*) noexcept;
    __asm__(".symver brennikLibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
}

namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;
thread_local bool countingLocks = false;
thread_local long lockCount = 0;

// The call chains of the first locks a counting thread takes, in storage it makes before it counts.
struct LockStacks
{
    static constexpr int kept = 256;
    static constexpr int depth = 32;
    int depths[kept];
    void* frames[kept][depth];
};
thread_local LockStacks* lockStacks = nullptr;
// While the lock counter notes a call chain: what the unwinder locks or allocates meanwhile is its own.
thread_local bool notingStack = false;

void noteLock() noexcept
{
    if (!countingLocks || notingStack)
        return;
    const auto index = lockCount++;
    if (lockStacks == nullptr || index >= LockStacks::kept)
        return;
    notingStack = true;
    const bool countedAllocations = countingAllocations;
    countingAllocations = false;
    lockStacks->depths[index] = backtrace (lockStacks->frames[index], LockStacks::depth);
    countingAllocations = countedAllocations;
    notingStack = false;
}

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

    // Every blocking mutex lock of the test program, and of the shared objects it loads, comes here first.
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        noteLock();
        return brennikLibcMutexLock (mutex);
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

void LockCounter::start()
{
    if (lockStacks == nullptr)
    {
        // Kept for the thread's lifetime; the unwinder loads what it needs on its first call, here.
        lockStacks = new LockStacks();
        void* frame = nullptr;
        backtrace (&frame, 1);
    }
    lockCount = 0;
    countingLocks = true;
}

long LockCounter::stop() noexcept
{
    countingLocks = false;
    return lockCount;
}

std::vector<std::vector<void*>> LockCounter::callChains()
{
    std::vector<std::vector<void*>> chains;
    for (long i = 0; lockStacks != nullptr && i < lockCount && i < LockStacks::kept; ++i)
        // Past the counter's own frame.
        chains.emplace_back (lockStacks->frames[i] + 1, lockStacks->frames[i] + lockStacks->depths[i]);
    return chains;
}
} // namespace testsupport
