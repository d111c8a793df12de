/*
 * Tests vesk::ProcessLauncher::launch with a RecordingProgram, which logs its argv, pid, session,
 * open descriptors and stdin on each run. A successful launch must pass the arguments unchanged
 * with no shell, start the child in its own session with stdin on /dev/null and no inherited
 * descriptors, and not leave it a zombie. Launches that cannot start must return false.
 */
#include <gtest/gtest.h>

#include "services/LocalServer.h"
#include "services/ProcessLauncher.h"
#include "services/RecordingProgram.h"

#include <sys/stat.h>

namespace
{
bool processGone (int pid, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    // The /proc entry stays while a process exists, which includes an unreaped zombie.
    while (juce::File ("/proc/" + juce::String (pid)).exists())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (10);
    }
    return true;
}
} // namespace

TEST (ProcessLauncher, ArgumentsArriveWhole_ChildIsDetachedAndReaped)
{
    juce::TemporaryFile dir;
    RecordingProgram recorder (dir.getFile(), "recorder");

    // Quotes, $(…), backticks, a semicolon, a space and an empty string would each be split or run
    // by a shell.
    const juce::StringArray argv{recorder.program.getFullPathName(), "a b", "'q'\"", "$(touch x)", "`y`;z", ""};
    ASSERT_TRUE (vesk::ProcessLauncher::launch (argv));
    ASSERT_TRUE (recorder.waitForRuns (1, patienceMs));

    const auto run = recorder.runs()[0];
    juce::StringArray got;
    for (const auto& a : *run["argv"].getArray())
        got.add (a.toString());
    // Only the arguments after the first are compared as received. The program's path is taken as
    // given.
    got.set (0, recorder.program.getFullPathName());
    EXPECT_EQ (got, argv);
    EXPECT_EQ ((int)run["sid"], (int)run["pid"]); // a session of its own
    EXPECT_EQ (run["stdin"].toString(), "/dev/null");
    for (const auto& fd : *run["fds"].getArray())
        EXPECT_LE ((int)fd, 3) << "an inherited descriptor is open"; // 3 is the listing's own
    EXPECT_FALSE (dir.getFile().getChildFile ("x").exists());

    EXPECT_TRUE (processGone ((int)run["pid"], patienceMs)) << "the child was left a zombie";
    dir.getFile().deleteRecursively();
}

TEST (ProcessLauncher, FailedStartsAreReported)
{
    juce::TemporaryFile notExecutable;
    notExecutable.getFile().replaceWithText ("#!/bin/sh\n");
    ::chmod (notExecutable.getFile().getFullPathName().toRawUTF8(), 0600);

    // No arguments, an empty name, a missing absolute path, a name not on PATH, and a file without
    // execute permission.
    EXPECT_FALSE (vesk::ProcessLauncher::launch ({}));
    EXPECT_FALSE (vesk::ProcessLauncher::launch ({""}));
    EXPECT_FALSE (vesk::ProcessLauncher::launch ({"/no/such/program"}));
    EXPECT_FALSE (vesk::ProcessLauncher::launch ({"brennik-no-such-program-anywhere"}));
    EXPECT_FALSE (vesk::ProcessLauncher::launch ({notExecutable.getFile().getFullPathName()}));
}
