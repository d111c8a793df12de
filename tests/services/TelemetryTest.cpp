/*
 * Tests the ping sender and the choice of service addresses. Each network test starts its own
 * LocalServer, and endpointsAt aims the telemetry address at it. sendPingAsync hands its work to
 * the shared BackgroundServices object, so the busyWorkers count shows whether a ping was queued
 * at all. The address test sets process environment variables and unsets them at the end, so later
 * tests see the built-in addresses again.
 */
#include <gtest/gtest.h>

#include "services/BackgroundServices.h"
#include "services/ServiceTestSupport.h"
#include "services/Telemetry.h"

#include <cstdlib>

// The body is compared as exact text, so key order, the blank after each colon and comma, and the
// escaping of the quotes inside the host name all count. The platform field is expected to read
// Linux, the system these tests run on.
TEST (Telemetry, PingCarriesExactlyItsBodyAndBothHeaders)
{
    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    server.setRoute ("/telemetry", LocalServer::route (204, ""));

    vesk::telemetry::sendPingAsync ("0f8fad5b-d9cb-469f-a165-70867728950e", "1.21.0", "Bitwig \"Studio\"", "VST3",
                                    endpointsAt (server));
    // The server logs one event when the ping arrives. Waiting for it before reading requests()[0]
    // keeps the index in range.
    ASSERT_TRUE (server.waitFor ([] (const juce::Array<juce::var>& e) { return e.size() == 1; }, patienceMs));

    const auto request = server.requests()[0];
    EXPECT_EQ (request["method"].toString(), "POST");
    EXPECT_EQ (request["path"].toString(), "/telemetry");
    EXPECT_EQ (headerOf (request, "Content-Type"), "application/json");
    EXPECT_EQ (headerOf (request, "User-Agent"), "brennik-telemetry/1.0");
    EXPECT_EQ (bodyOf (request).toString(),
               R"({"version": "1.21.0", "platform": "Linux", "id": "0f8fad5b-d9cb-469f-a165-70867728950e", )"
               R"("host": "Bitwig \"Studio\"", "format": "VST3"})");
}

TEST (Telemetry, EmptyIdOrVersionSendsNothing)
{
    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    const auto endpoints = endpointsAt (server);
    // Workers left busy by earlier tests would make a fixed count wrong. Comparing with the count
    // taken here shows that neither refused call queued any work.
    const auto busyBefore = vesk::BackgroundServices::getInstance()->busyWorkers();

    vesk::telemetry::sendPingAsync ("", "1.21.0", "h", "f", endpoints);
    vesk::telemetry::sendPingAsync ("id", "", "h", "f", endpoints);
    EXPECT_EQ (vesk::BackgroundServices::getInstance()->busyWorkers(), busyBefore);
    // Gives a ping that was wrongly sent 200 ms to reach the server, so that an event count of
    // zero means something.
    juce::Thread::sleep (200);
    EXPECT_EQ (server.events().size(), 0);
}

TEST (Telemetry, EnvironmentReplacesWholeAddressesOnlyWhenNotEmpty)
{
    // Each built-in address is checked only by its scheme and its last path part. The later
    // comparisons need nothing more from them.
    const auto builtIn = vesk::ServiceEndpoints::builtIn();
    EXPECT_TRUE (builtIn.telemetryUrl.startsWith ("https://") && builtIn.telemetryUrl.endsWith ("/telemetry"));
    EXPECT_TRUE (builtIn.manifestUrl.startsWith ("https://") && builtIn.manifestUrl.endsWith ("/latest.json"));
    EXPECT_TRUE (builtIn.crashUrl.startsWith ("https://") && builtIn.crashUrl.endsWith ("/crash"));

    ::setenv ("BRENNIK_TELEMETRY_URL", "", 1);
    ::setenv ("BRENNIK_UPDATE_URL", "", 1);
    // A variable set to the empty string counts as unset, so the built-in address stays.
    EXPECT_EQ (vesk::ServiceEndpoints::fromEnvironment().telemetryUrl, builtIn.telemetryUrl);
    EXPECT_EQ (vesk::ServiceEndpoints::fromEnvironment().manifestUrl, builtIn.manifestUrl);

    ::setenv ("BRENNIK_TELEMETRY_URL", "http://127.0.0.1:9/t", 1);
    ::setenv ("BRENNIK_UPDATE_URL", "http://127.0.0.1:9/m", 1);
    // A set variable replaces its whole address, not just the host. The crash address and the
    // installer prefix have no variable here, so they keep their built-in values.
    const auto e = vesk::ServiceEndpoints::fromEnvironment();
    EXPECT_EQ (e.telemetryUrl, "http://127.0.0.1:9/t");
    EXPECT_EQ (e.manifestUrl, "http://127.0.0.1:9/m");
    EXPECT_EQ (e.crashUrl, builtIn.crashUrl);
    EXPECT_EQ (e.installerPrefix(), builtIn.installerPrefix());
    ::unsetenv ("BRENNIK_TELEMETRY_URL");
    ::unsetenv ("BRENNIK_UPDATE_URL");
}
