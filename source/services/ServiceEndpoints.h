#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** Where the online services send their requests, and how long a request may take.
    Every service takes one of these, so a test can aim all of them at a local server. */
struct ServiceEndpoints
{
    juce::String downloadRoot;  // the download server's root, ending in "/"
    juce::String webRoot;       // the web site's root, ending in "/"
    juce::String collectorRoot; // the collector service's root, ending in "/"
    juce::String manifestUrl;   // the update manifest
    juce::String telemetryUrl;  // where usage pings go
    juce::String crashUrl;      // where crash reports go

    int connectTimeoutMs = 8000;
    int requestLimitMs = 30000; // a whole request, from connecting to the last byte read

    /** The maker's servers. */
    static ServiceEndpoints builtIn();

    /** builtIn, with BRENNIK_UPDATE_URL and BRENNIK_TELEMETRY_URL each replacing its whole address when set
        and not empty. Read at the time of the call. */
    static ServiceEndpoints fromEnvironment();

    /** Only installers below this address are ever downloaded. */
    juce::String installerPrefix() const { return downloadRoot + "releases/"; }

    juce::String productPage() const { return webRoot + "brennik/"; }
    juce::String changelogPage() const { return webRoot + "brennik/changelog"; }
};
} // namespace vesk
