/*
 * Runs each background job on a thread of its own and reaps child processes, all owned by one
 * singleton guarded by lock. start drops finished workers, then adds and starts a Worker that
 * passes its own HttpRequest to the job; postJson wraps one HTTP POST as such a job. reapWhenDone
 * creates the Reaper on first use and hands it a pid. The Reaper polls until its list is empty,
 * then ends until the next add restarts it.
 */
#include "services/BackgroundServices.h"

#include <sys/wait.h>

namespace vesk
{
class BackgroundServices::Worker : public juce::Thread
{
public:
    explicit Worker (Job j)
        : juce::Thread ("brennik-service")
        , job (std::move (j))
    {
    }

    // An unbounded wait means the job has returned before job and request are destroyed.
    ~Worker() override { stopThread (-1); }

    void run() override { job (request); }

    // Public so the owner's destructor can cancel it from another thread while run is using it.
    HttpRequest request;

private:
    Job job;
};

class BackgroundServices::Reaper : public juce::Thread
{
public:
    Reaper()
        : juce::Thread ("brennik-reaper")
    {
    }

    ~Reaper() override { stopThread (-1); }

    void add (pid_t child)
    {
        bool needsStart = false;
        {
            const juce::ScopedLock sl (pidLock);
            children.push_back (child);
            // active is set here and cleared in run under the same pidLock, just before run
            // returns. A pid added after that clear therefore always restarts the thread.
            needsStart = !active;
            active = true;
        }
        if (needsStart)
        {
            stopThread (-1); // an earlier run that found nothing left has already decided to end
            startThread();
        }
    }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            {
                const juce::ScopedLock sl (pidLock);
                // With WNOHANG, waitpid returns 0 while the child still runs. A reaped pid or an
                // error (-1, e.g. not our child) drops the entry, so it is never polled again.
                children.erase (std::remove_if (children.begin(), children.end(),
                                                [] (pid_t p) { return ::waitpid (p, nullptr, WNOHANG) != 0; }),
                                children.end());
                if (children.empty())
                {
                    active = false;
                    return;
                }
            }
            // Polls the remaining children every 200 ms.
            wait (200);
        }
    }

    juce::CriticalSection pidLock;
    std::vector<pid_t> children;
    bool active = false;
};

JUCE_IMPLEMENT_SINGLETON (BackgroundServices)

BackgroundServices::BackgroundServices() = default;

BackgroundServices::~BackgroundServices()
{
    std::vector<std::unique_ptr<Worker>> toJoin;
    {
        const juce::ScopedLock sl (lock);
        // Workers are taken out under the lock and joined outside it, so a concurrent start or
        // busyWorkers is not held for the joins.
        toJoin = std::move (workers);
    }
    // Every request is cancelled before any worker is joined, so a blocked network read is aborted
    // and each join ends promptly. The cancelled flag also makes any later open in a job fail.
    for (auto& w : toJoin)
        w->request.cancel();
    toJoin.clear();
    // Joins the polling thread; children still running at this point are no longer waited for.
    reaper.reset();
    clearSingletonInstance();
}

void BackgroundServices::start (Job job)
{
    const juce::ScopedLock sl (lock);
    removeFinishedWorkers();
    workers.push_back (std::make_unique<Worker> (std::move (job)));
    // A worker whose thread fails to start is discarded, and its job never runs.
    if (!workers.back()->startThread())
        workers.pop_back();
}

void BackgroundServices::postJson (const juce::String& address, std::function<std::optional<juce::String>()> makeBody,
                                   const juce::String& userAgent, const ServiceEndpoints& limits,
                                   std::function<void (int)> onAnswer)
{
    // Everything is captured by value because the job runs after postJson has returned. status
    // stays 0 when the request does not open, so onAnswer sees 0 for no answer. The answer body is
    // read, at most 64 KiB, and then discarded; only the status is used.
    start (
        [address, makeBody, userAgent, limits, onAnswer] (HttpRequest& request)
        {
            const auto body = makeBody();
            if (!body.has_value())
                return;

            constexpr size_t maxAnswerBytes = 64 * 1024;
            int status = 0;
            if (request.open (address, limits, "Content-Type: application/json\r\nUser-Agent: " + userAgent, *body))
            {
                juce::MemoryBlock answer;
                request.readAll (answer, maxAnswerBytes);
                status = request.status();
            }
            request.close();
            if (onAnswer != nullptr)
                onAnswer (status);
        });
}

void BackgroundServices::reapWhenDone (pid_t child)
{
    Reaper* r = nullptr;
    {
        const juce::ScopedLock sl (lock);
        if (reaper == nullptr)
            reaper = std::make_unique<Reaper>();
        // The reaper is only ever reset in the destructor, so the pointer stays valid after the
        // lock is released.
        r = reaper.get();
    }
    r->add (child);
}

int BackgroundServices::busyWorkers()
{
    const juce::ScopedLock sl (lock);
    removeFinishedWorkers();
    return (int)workers.size();
}

// Callers hold lock; destroying a finished worker joins a thread that has already ended.
void BackgroundServices::removeFinishedWorkers()
{
    workers.erase (std::remove_if (workers.begin(), workers.end(),
                                   [] (const std::unique_ptr<Worker>& w) { return !w->isThreadRunning(); }),
                   workers.end());
}
} // namespace vesk
