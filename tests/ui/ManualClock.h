#pragma once

#include "ui/shell/Clock.h"

#include <tuple>
#include <vector>

// A clock that moves only when a test moves it, installed for the fake's lifetime. Delayed calls
// run inside `advance`, in the order they fall due.
class ManualClock final : public vesk::ui::Clock
{
public:
    explicit ManualClock (juce::int64 startMsSinceEpoch = 1'800'000'000'000)
        : startMs (startMsSinceEpoch)
    {
        install (this);
    }

    ~ManualClock() override { install (nullptr); }

    void callAfterDelay (int delayMs, std::function<void()> call) override
    {
        pending.push_back ({elapsedMs + delayMs, nextOrder++, std::move (call)});
    }

    juce::int64 secondsSinceEpoch() const override { return secondsSinceEpochAfter (0); }

    double millisecondCounter() const override { return static_cast<double> (elapsedMs); }

    // What `secondsSinceEpoch` will say once time has moved on by `ms`.
    juce::int64 secondsSinceEpochAfter (juce::int64 ms) const { return (startMs + elapsedMs + ms) / 1000; }

    // Moves time on by `ms`, running each call that falls due on the way; calls due at the same
    // moment run in the order they were made.
    void advance (juce::int64 ms)
    {
        const auto target = elapsedMs + ms;
        for (;;)
        {
            auto next = pending.end();
            for (auto it = pending.begin(); it != pending.end(); ++it)
                if (it->dueMs <= target &&
                    (next == pending.end() || std::tie (it->dueMs, it->order) < std::tie (next->dueMs, next->order)))
                    next = it;
            if (next == pending.end())
                break;
            elapsedMs = next->dueMs;
            const auto call = std::move (next->call);
            pending.erase (next);
            call();
        }
        elapsedMs = target;
    }

    juce::int64 elapsed() const { return elapsedMs; }

private:
    struct Call
    {
        juce::int64 dueMs;
        int order;
        std::function<void()> call;
    };

    juce::int64 startMs;
    juce::int64 elapsedMs = 0;
    int nextOrder = 0;
    std::vector<Call> pending;
};
