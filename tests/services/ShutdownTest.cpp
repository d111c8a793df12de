#include <gtest/gtest.h>

#include "services/BackgroundServices.h"
#include "services/ServiceTestSupport.h"
#include "services/Telemetry.h"

#include <cstdlib>

namespace
{
juce::StringArray threadNames()
{
    juce::StringArray names;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names.add (task.getChildFile ("comm").loadFileAsString().trim());
    return names;
}
} // namespace

// Run only as the child of the test below: sends a ping to a server that never answers and, with the
// request out, runs the framework's shutdown of its shared objects, as a host unloading the module does.
TEST (ServiceShutdownChild, DISABLED_PingHeldAtShutdown)
{
    // The request would be held for fifteen minutes, far beyond the parent's wait: only the shutdown may end it.
    auto endpoints = vesk::ServiceEndpoints::builtIn();
    endpoints.connectTimeoutMs = 900000;
    endpoints.requestLimitMs = 900000;
    endpoints.telemetryUrl = juce::SystemStats::getEnvironmentVariable ("BRENNIK_TEST_SILENT_URL", {});
    ASSERT_TRUE (endpoints.telemetryUrl.isNotEmpty());
    vesk::telemetry::sendPingAsync ("id", "1.21.0", "host", "VST3", endpoints);
    EXPECT_EQ (vesk::BackgroundServices::getInstance()->busyWorkers(), 1);
    // Shut down only once the server holds the request, however slow the machine is.
    const juce::File serverLog (juce::SystemStats::getEnvironmentVariable ("BRENNIK_TEST_SERVER_LOG", {}));
    for (int i = 0; i < 18000 && !serverLog.loadFileAsString().contains ("\"request\""); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (serverLog.loadFileAsString().contains ("\"request\""));
    EXPECT_TRUE (threadNames().contains ("brennik-service"));

    juce::DeletedAtShutdown::deleteAll();
    // The shutdown has joined the threads; the kernel may list a joined thread a moment longer while it
    // exits, on a loaded machine longer still. One the shutdown left blocked would stay for the whole
    // fifteen minutes of its request.
    const auto anyLeft = []
    { return threadNames().contains ("brennik-service") || threadNames().contains ("brennik-request"); };
    for (int i = 0; i < 12000 && anyLeft(); ++i)
        juce::Thread::sleep (10);
    EXPECT_FALSE (anyLeft()) << threadNames().joinIntoString (",");
}

TEST (ServiceShutdown, FrameworkShutdownReturnsWithAPingHeld)
{
    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    auto held = LocalServer::route (200, "", "silent");
    held.getDynamicObject()->setProperty ("hold", 900); // longer than the child's request may last
    server.setRoute ("/telemetry", held);

    ::setenv ("BRENNIK_TEST_SILENT_URL", server.url ("/telemetry").toRawUTF8(), 1);
    ::setenv ("BRENNIK_TEST_SERVER_LOG", server.logPath().getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess child;
    const auto self = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName();
    ASSERT_TRUE (child.start (
        juce::StringArray{self, "--gtest_also_run_disabled_tests", "--gtest_filter=ServiceShutdownChild.*"}));
    ::unsetenv ("BRENNIK_TEST_SILENT_URL");
    ::unsetenv ("BRENNIK_TEST_SERVER_LOG");

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (patienceMs));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    ASSERT_TRUE (server.waitFor (
        [] (const juce::Array<juce::var>& events)
        { return events.size() == 2 && events[1]["event"].toString() == "closed" && events[1]["by"] == "client"; },
        patienceMs))
        << juce::JSON::toString (juce::var (server.events()), true);
}
