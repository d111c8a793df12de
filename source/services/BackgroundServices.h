#pragma once

#include "services/HttpRequest.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace vesk
{
/** Owns the fire-and-forget work of the online services: each ping or upload runs on a worker of its own,
    and programs started for the user are reaped when they end. The framework deletes this object when it
    shuts down, before the module can be unloaded; that cancels every request and joins every worker. */
class BackgroundServices : public juce::DeletedAtShutdown
{
public:
    using Job = std::function<void (HttpRequest&)>;

    ~BackgroundServices() override;

    /** Runs job on a new worker, handing it a request that shutdown cancels. Nothing comes back. */
    void start (Job job);

    /** Posts, on a worker, the JSON text that makeBody returns there (nothing when it returns none), and
        reads at most 64 KiB of the answer. onAnswer, when set, gets the answer's status on the worker. */
    void postJson (const juce::String& address, std::function<std::optional<juce::String>()> makeBody,
                   const juce::String& userAgent, const ServiceEndpoints& limits,
                   std::function<void (int)> onAnswer = nullptr);

    /** Waits for the child process without blocking anyone, so it leaves no zombie behind. */
    void reapWhenDone (pid_t child);

    /** Workers not yet finished (for tests). */
    int busyWorkers();

    JUCE_DECLARE_SINGLETON (BackgroundServices, false)

private:
    BackgroundServices();

    class Worker;
    class Reaper;

    void removeFinishedWorkers();

    juce::CriticalSection lock;
    std::vector<std::unique_ptr<Worker>> workers;
    std::unique_ptr<Reaper> reaper;
};
} // namespace vesk
