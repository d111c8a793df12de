/*
 * Builds a small JSON ping and hands it to the background services to post. Every send reads its
 * addresses either from the environment or from the given endpoints.
 */
#include "services/Telemetry.h"

#include "services/BackgroundServices.h"

namespace vesk::telemetry
{
juce::String platformLabel()
{
    return "Linux";
}

juce::String pingBody (const juce::String& installId, const juce::String& version, const juce::String& host,
                       const juce::String& format)
{
    // The var built from this pointer keeps the object alive through its reference count.
    auto* object = new juce::DynamicObject();
    object->setProperty ("version", version);
    object->setProperty ("platform", platformLabel());
    object->setProperty ("id", installId);
    object->setProperty ("host", host);
    object->setProperty ("format", format);
    // true writes everything on one line, and 15 sets the decimal places used for numbers.
    return juce::JSON::toString (juce::var (object), true, 15);
}

void sendPingAsync (const juce::String& installId, const juce::String& version, const juce::String& host,
                    const juce::String& format)
{
    sendPingAsync (installId, version, host, format, ServiceEndpoints::fromEnvironment());
}

void sendPingAsync (const juce::String& installId, const juce::String& version, const juce::String& host,
                    const juce::String& format, const ServiceEndpoints& endpoints)
{
    // A missing id or version sends nothing and gives no sign of it.
    if (installId.isEmpty() || version.isEmpty())
        return;

    // Without a background services instance the ping is dropped. The body is built once here and
    // captured by value, and the lambda returns it as is.
    if (auto* services = BackgroundServices::getInstance())
        services->postJson (
            endpoints.telemetryUrl,
            [body = pingBody (installId, version, host, format)]() -> std::optional<juce::String> { return body; },
            "brennik-telemetry/1.0", endpoints);
}

} // namespace vesk::telemetry
