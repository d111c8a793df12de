#pragma once

#include "services/LocalServer.h"
#include "services/ServiceEndpoints.h"

// The maker's addresses, with the manifest, the ping and the crash upload aimed at a local server and
// time-outs short enough for tests.
inline vesk::ServiceEndpoints endpointsAt (const LocalServer& server)
{
    auto e = vesk::ServiceEndpoints::builtIn();
    e.manifestUrl = server.url ("/latest.json");
    e.telemetryUrl = server.url ("/telemetry");
    e.crashUrl = server.url ("/crash");
    // Far beyond what the local server takes on a loaded machine; tests of the limits set their own.
    e.connectTimeoutMs = 60000;
    e.requestLimitMs = 120000;
    return e;
}
