#pragma once

#include "services/UpdateCheck.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vesk::ui
{
// What the editor asks of the online services, behind one seam so tests can record the requests
// instead of sending them.
class OnlineServices
{
public:
    virtual ~OnlineServices() = default;

    virtual juce::Array<juce::File> pendingCrashReports() = 0;
    virtual bool crashSendingDeclined() = 0;
    virtual void setCrashSendingDeclined (bool declined) = 0;
    virtual juce::File crashDirectory() = 0;
    virtual void sendCrashReport (const juce::File& report, const juce::String& version) = 0;
    virtual void sendPing (const juce::String& installId, const juce::String& version, const juce::String& host,
                           const juce::String& format) = 0;

    // Starts a check on the checker; onResult comes on the message thread, unless a check was running.
    virtual void checkForUpdates (UpdateCheck& checker, const juce::String& version,
                                  std::function<void (UpdateCheck::Result)> onResult) = 0;

    // The services in use: the real ones unless a stand-in was installed.
    static OnlineServices& get();

    // Installs a stand-in (it must outlive its use); null returns to the real services.
    static void install (OnlineServices* standIn);
};
} // namespace vesk::ui
