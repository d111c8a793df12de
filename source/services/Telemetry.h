#pragma once

#include "services/ServiceEndpoints.h"

namespace vesk::telemetry
{
/** The platform name sent in pings. */
juce::String platformLabel();

/** The one-line JSON body of a ping. */
juce::String pingBody (const juce::String& installId, const juce::String& version, const juce::String& host,
                       const juce::String& format);

/** Sends one anonymous usage ping on a background worker, to the address of the environment at the time of
    the call. Nothing when installId or version is empty; nothing comes back. The caller asks for consent. */
void sendPingAsync (const juce::String& installId, const juce::String& version, const juce::String& host,
                    const juce::String& format);

/** The same, to the given addresses. */
void sendPingAsync (const juce::String& installId, const juce::String& version, const juce::String& host,
                    const juce::String& format, const ServiceEndpoints& endpoints);

} // namespace vesk::telemetry
