#pragma once

#include "services/CrashHandler.h"
#include "services/ServiceEndpoints.h"

#include <optional>

namespace vesk::crash
{
/** The crash files waiting to be sent: regular files named "crash-*.txt" in the crash folder, oldest first. */
juce::Array<juce::File> pendingReports();

/** The stored choice never to send crash reports; false when none is stored. */
bool sendingDeclined();

/** Stores the never-send choice at once. */
void setSendingDeclined (bool declined);

/** The text of a crash file as it is sent: read only when it is a regular file reached without following a
    symbolic link, at most 256 KiB of it, cut to its first 65536 characters. Nothing for anything else. */
std::optional<juce::String> readReport (const juce::File& report);

/** The one-line JSON body of an upload. */
juce::String reportBody (const juce::String& reportText, const juce::String& version);

/** Uploads one crash file on a background worker and deletes it once the collector answered 2xx.
    Nothing comes back; the caller asks the user first. */
void sendReportAsync (const juce::File& report, const juce::String& version);

/** The same, to the given addresses. */
void sendReportAsync (const juce::File& report, const juce::String& version, const ServiceEndpoints& endpoints);

constexpr size_t maxReportBytes = 256 * 1024;
constexpr int maxReportCharacters = 65536;
} // namespace vesk::crash
