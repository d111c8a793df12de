#include "presets/LibraryCleanup.h"

#include "presets/LibraryWalk.h"
#include "presets/PresetPaths.h"
#include "presets/XmlFileIO.h"

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <new>
#include <pthread.h>
#include <set>
#include <unistd.h>
#include <utility>

namespace vesk
{
namespace
{
// One thread works through the libraries handed to it and ends when there are none left. The
// plug-in's code may be unloaded while it runs: destroying this, on unloading, stops it between
// two files and waits for it.
class Worker
{
public:
    Worker()
    {
        living = this;
        ::pthread_atfork (&beforeFork, &afterForkInParent, &afterForkInChild);
    }

    ~Worker()
    {
        living = nullptr;
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }
        if (thread.joinable())
            thread.join();
    }

    void startOnce (const juce::File& root)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stopping || !started.insert (root.getFullPathName()).second)
            return;
        waiting.push_back (root);
        if (running)
            return;
        // A thread that ended has nothing left to do with the lock.
        if (thread.joinable())
            thread.join();
        running = true;
        thread = std::thread ([this] { run(); });
    }

    bool waitUntilIdle (int timeoutMs)
    {
        std::unique_lock<std::mutex> guard (lock);
        return idle.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return !running; });
    }

    std::vector<LibraryCleanup::Done> finished()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return done;
    }

private:
    // A process forked from this one (a host starting a helper, a test) has none of its threads:
    // what they were doing is not done there. The lock is held across the fork, so that the
    // child's copy of what is written under it is whole.
    static void beforeFork()
    {
        if (auto* w = living.load())
        {
            w->lock.lock();
            heldForFork = w;
        }
    }

    static void afterForkInParent()
    {
        if (auto* w = std::exchange (heldForFork, nullptr))
            w->lock.unlock();
    }

    static void afterForkInChild()
    {
        auto* w = std::exchange (heldForFork, nullptr);
        if (w == nullptr)
            return;
        // The parent's thread cannot be joined here, and nothing waits: both are forgotten.
        new (&w->thread) std::thread();
        new (&w->idle) std::condition_variable();
        w->waiting.clear();
        w->running = false;
        w->lock.unlock();
    }

    static inline std::atomic<Worker*> living{nullptr};
    static inline Worker* heldForFork = nullptr;

    void run()
    {
        std::unique_lock<std::mutex> guard (lock);
        while (!waiting.empty() && !stopping)
        {
            const auto root = waiting.front();
            waiting.pop_front();
            guard.unlock();
            const int removed = clean (root);
            guard.lock();
            done.push_back ({root, std::this_thread::get_id(), removed});
        }
        running = false;
        idle.notify_all();
    }

    int clean (const juce::File& root)
    {
        const LibraryWalk walk (root, true);
        const auto now = (juce::int64)::time (nullptr);
        int removed = 0;
        for (const auto& file : walk.temporaries)
        {
            if (isStopping())
                break;
            // Folders that links lead to are not the library's own.
            if (xmlfile::isAbandonedTemporary (file, now) && liesInside (file.getParentDirectory(), root, true) &&
                ::unlink (file.getFullPathName().toRawUTF8()) == 0)
                ++removed;
        }
        return removed;
    }

    bool isStopping()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return stopping;
    }

    std::mutex lock;
    std::condition_variable idle;
    std::set<juce::String> started;
    std::deque<juce::File> waiting;
    std::vector<LibraryCleanup::Done> done;
    bool running = false, stopping = false;
    std::thread thread;
};

Worker& worker()
{
    static Worker w;
    return w;
}
} // namespace

void LibraryCleanup::startOnce (const juce::File& root)
{
    worker().startOnce (root);
}

bool LibraryCleanup::waitUntilIdle (int timeoutMs)
{
    return worker().waitUntilIdle (timeoutMs);
}

std::vector<LibraryCleanup::Done> LibraryCleanup::finished()
{
    return worker().finished();
}
} // namespace vesk
