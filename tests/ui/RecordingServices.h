#pragma once

#include "ui/shell/OnlineServices.h"

#include <vector>

// Online services that record each request instead of sending it, installed for the fake's
// lifetime. Update checks are held until a test answers them.
class RecordingServices final : public vesk::ui::OnlineServices
{
public:
    struct Ping
    {
        juce::String installId, version, host, format;
    };

    RecordingServices() { install (this); }
    ~RecordingServices() override { install (nullptr); }

    juce::Array<juce::File> pendingCrashReports() override { return reports; }
    bool crashSendingDeclined() override { return declined; }
    void setCrashSendingDeclined (bool d) override { declined = d; }
    juce::File crashDirectory() override { return juce::File ("/tmp/brennik-test-crashes"); }
    void sendCrashReport (const juce::File& report, const juce::String& version) override
    {
        sentReports.push_back (report);
        sentVersion = version;
    }
    void sendPing (const juce::String& id, const juce::String& version, const juce::String& host,
                   const juce::String& format) override
    {
        pings.push_back ({id, version, host, format});
    }

    // Like the real checker, a check asked for while one is held is dropped.
    void checkForUpdates (vesk::UpdateCheck&, const juce::String& version,
                          std::function<void (vesk::UpdateCheck::Result)> onResult) override
    {
        ++checksAsked;
        if (heldCheck)
            return;
        checkedVersion = version;
        heldCheck = std::move (onResult);
    }

    // Delivers the held check's result, as the checker does, on a later pass of the message loop.
    void answerCheck (vesk::UpdateCheck::Result result)
    {
        auto callback = std::move (heldCheck);
        heldCheck = nullptr;
        if (callback)
            juce::MessageManager::callAsync ([callback, result] { callback (result); });
    }

    juce::Array<juce::File> reports;
    bool declined = false;
    std::vector<juce::File> sentReports;
    juce::String sentVersion, checkedVersion;
    std::vector<Ping> pings;
    int checksAsked = 0;
    std::function<void (vesk::UpdateCheck::Result)> heldCheck;
};
