/*
 * Passes each OnlineServices request straight to the crash-report, telemetry and update-check
 * functions through RealServices. It also hands out the process-wide instance through StandInSlot:
 * get returns the instance last given to install, or a RealServices built on first use when none
 * is set.
 */
#include "ui/shell/OnlineServices.h"

#include "services/CrashReports.h"
#include "services/Telemetry.h"
#include "ui/shell/StandInSlot.h"

namespace vesk::ui
{
namespace
{
class RealServices final : public OnlineServices
{
public:
    juce::Array<juce::File> pendingCrashReports() override { return crash::pendingReports(); }
    bool crashSendingDeclined() override { return crash::sendingDeclined(); }
    void setCrashSendingDeclined (bool declined) override { crash::setSendingDeclined (declined); }
    juce::File crashDirectory() override { return crash::crashDirectory(); }

    void sendCrashReport (const juce::File& report, const juce::String& version) override
    {
        crash::sendReportAsync (report, version);
    }

    void sendPing (const juce::String& installId, const juce::String& version, const juce::String& host,
                   const juce::String& format) override
    {
        telemetry::sendPingAsync (installId, version, host, format);
    }

    void checkForUpdates (UpdateCheck& checker, const juce::String& version,
                          std::function<void (UpdateCheck::Result)> onResult) override
    {
        // The callback is moved on unchanged, so when and whether it runs is decided by
        // UpdateCheck::check alone.
        checker.check (version, std::move (onResult));
    }
};

using Slot = StandInSlot<OnlineServices, RealServices>;
} // namespace

OnlineServices& OnlineServices::get()
{
    return Slot::get();
}

void OnlineServices::install (OnlineServices* standIn)
{
    // The pointer is stored, not owned, so the object must outlive every get that can return it.
    // Passing null makes get fall back to RealServices.
    Slot::install (standIn);
}
} // namespace vesk::ui
