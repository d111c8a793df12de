#include "support/TryLockPause.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>

extern "C"
{
    // The C library's own try under its other name, which the test program's pthread_mutex_trylock hands on to.
    int brennikLibcMutexTryLock (pthread_mutex_t*) noexcept;
    __asm__(".symver brennikLibcMutexTryLock, __pthread_mutex_trylock@GLIBC_2.2.5");
}

namespace
{
std::atomic<bool> armed{false};
char armedName[16] = {};
std::mutex lock;
std::condition_variable changed;
bool held = false, goOn = false;

// The longest a thread stays held, a bound of minutes: a thread that waits for the held one (where the code under test
// is wrong) then still comes back, and the test fails instead of hanging.
constexpr auto longestHold = std::chrono::minutes (3);

void holdIfArmed() noexcept
{
    if (!armed.load())
        return;
    char name[16] = {};
    if (pthread_getname_np (pthread_self(), name, sizeof (name)) != 0 || std::strcmp (name, armedName) != 0)
        return;
    bool wasArmed = true;
    if (!armed.compare_exchange_strong (wasArmed, false))
        return;
    std::unique_lock<std::mutex> guard (lock);
    held = true;
    changed.notify_all();
    changed.wait_for (guard, longestHold, [] { return goOn; });
}
} // namespace

extern "C"
{
    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        holdIfArmed();
        return brennikLibcMutexTryLock (mutex);
    }
}

namespace testsupport
{
void TryLockPause::arm (const char* threadName)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        held = goOn = false;
        std::strncpy (armedName, threadName, sizeof (armedName) - 1);
    }
    armed.store (true);
}

bool TryLockPause::holds()
{
    const std::lock_guard<std::mutex> guard (lock);
    return held;
}

void TryLockPause::release()
{
    armed.store (false);
    const std::lock_guard<std::mutex> guard (lock);
    goOn = true;
    changed.notify_all();
}
} // namespace testsupport
