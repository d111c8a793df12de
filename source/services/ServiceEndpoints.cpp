/*
 * Builds the service addresses: fixed built-in roots and the addresses derived from them, with two
 * of those addresses replaceable from the environment.
 */
#include "services/ServiceEndpoints.h"

namespace vesk
{
namespace
{
juce::String variableOr (const char* name, const juce::String& fallback)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
    // A variable that is set but empty counts as unset.
    return value.isNotEmpty() ? value : fallback;
}
} // namespace

ServiceEndpoints ServiceEndpoints::builtIn()
{
    ServiceEndpoints e;
    e.downloadRoot = "https://download.quenlow.com/";
    e.webRoot = "https://quenlow.com/";
    e.collectorRoot = "https://collect.quenlow.com/";
    // These addresses are derived from the roots when this runs. The environment later replaces
    // only the manifest and telemetry addresses, leaving crashUrl and the roots unchanged.
    e.manifestUrl = e.downloadRoot + "latest.json";
    e.telemetryUrl = e.collectorRoot + "telemetry";
    e.crashUrl = e.collectorRoot + "crash";
    return e;
}

ServiceEndpoints ServiceEndpoints::fromEnvironment()
{
    auto e = builtIn();
    e.manifestUrl = variableOr ("BRENNIK_UPDATE_URL", e.manifestUrl);
    e.telemetryUrl = variableOr ("BRENNIK_TELEMETRY_URL", e.telemetryUrl);
    return e;
}
} // namespace vesk
