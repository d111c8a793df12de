/*
 * Tests InstallerUpdate, which downloads an installer, checks its size and SHA-256, keeps it in a
 * private updates folder and runs it, reporting each step as a Status through a callback. The
 * fixture points a copy of the built-in endpoints at a LocalServer and empties the updates folder.
 * serveInstaller serves a RecordingProgram script that appends one JSON line to runsFile each time
 * it runs, so a test can see whether the installer was started and how. runAttempt pumps the
 * message loop until a report of state 3 or more arrives. The tests expect state 0 while
 * downloading, then 1, 2 and 3 on success, or 4 on failure. Other tests cover file naming, the
 * updates folder's location and permissions, and the digest's stop check.
 */
#include <gtest/gtest.h>

#include "services/InstallerUpdate.h"
#include "services/LocalServer.h"
#include "services/RecordingProgram.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

using vesk::InstallerUpdate;

namespace
{
struct InstallerFixture : public ::testing::Test
{
    void SetUp() override
    {
        // A port of 0 means local_server.py never reported one, and every later request would fail
        // for the wrong reason.
        ASSERT_TRUE (server.isRunning());
        endpoints = vesk::ServiceEndpoints::builtIn();
        // Downloads are requested from the local server, so the download root must name it.
        endpoints.downloadRoot = server.url ("/");
        endpoints.connectTimeoutMs = 60000;
        // Leftovers from an earlier test would break the filesInUpdates() counts that the failure
        // and cancel tests rely on.
        InstallerUpdate::updatesDirectory().deleteRecursively();
        scratch.createDirectory();
    }

    void TearDown() override { scratch.deleteRecursively(); }

    // Serves an installer that records each run, and returns its digest.
    juce::String serveInstaller (const juce::String& path, const juce::String& mode = "normal")
    {
        // installerText is kept so that tests can pass its exact UTF-8 byte count as the size a
        // manifest would give.
        installerText = RecordingProgram::scriptText (runsFile);
        server.setRoute (path, LocalServer::route (200, installerText, mode));
        // The digest is lowercase hex of the exact bytes served. The first test passes it
        // uppercased and still expects success, so the comparison must ignore case.
        return juce::SHA256 (installerText.toUTF8()).toHexString();
    }

    std::vector<InstallerUpdate::Status> runAttempt (InstallerUpdate& installer, const juce::String& path,
                                                     const juce::String& sha, juce::int64 bytes)
    {
        std::vector<InstallerUpdate::Status> reports;
        // The arguments are the URL, the expected digest, the version "1.22.0" and the expected
        // size, with 0 meaning that no size is known. Each Status is appended in the order it
        // arrives.
        installer.start (server.url (path), sha, "1.22.0", bytes,
                         [&reports] (InstallerUpdate::Status s) { reports.push_back (s); });
        // States 3 and 4 are the last ones a run reports. If patience runs out, whatever arrived
        // is returned, so callers check the size before indexing.
        pumpMessagesUntil ([&reports] { return !reports.empty() && reports.back().state >= 3; }, patienceMs);
        return reports;
    }

    juce::StringArray filesInUpdates() const
    {
        juce::StringArray names;
        // The listing is not recursive. An empty result means that no finished or partial download
        // was left behind.
        for (const auto& f :
             InstallerUpdate::updatesDirectory().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        return names;
    }

    LocalServer server;
    vesk::ServiceEndpoints endpoints;
    juce::File scratch = freshTempFolder ("brennik-installer-test");
    // Declared after scratch, because members are initialised in declaration order and this one
    // reads scratch.
    juce::File runsFile = scratch.getChildFile ("runs.jsonl");
    juce::String installerText;
};
} // namespace

TEST_F (InstallerFixture, VerifiedInstallerRunsOnceAsThatFileWithoutArguments)
{
    const auto sha = serveInstaller ("/releases/brennik-1.22.0.run");
    InstallerUpdate installer (endpoints);
    // The digest is uppercased and the size exact, so any failure here comes from something other
    // than a mismatch.
    const auto reports = runAttempt (installer, "/releases/brennik-1.22.0.run", sha.toUpperCase(),
                                     (juce::int64)installerText.getNumBytesAsUTF8());

    // The first report of state 0, at least one progress report and the three final states.
    ASSERT_GE (reports.size(), 4u);
    EXPECT_EQ (reports.front().state, 0);
    EXPECT_EQ (reports.front().progress, 0.0);
    // Only the middle reports are checked, leaving out the first and the last three. For example,
    // with 5 reports only reports[1] is checked.
    for (size_t i = 1; i + 3 < reports.size(); ++i)
        EXPECT_TRUE (reports[i].state == 0 && reports[i].progress > 0.0 && reports[i].progress <= 1.0);
    const auto n = reports.size();
    // Success ends with the state sequence 1, 2, 3, and every one of those reports is at full
    // progress.
    EXPECT_EQ (reports[n - 3].state, 1);
    EXPECT_EQ (reports[n - 2].state, 2);
    EXPECT_EQ (reports[n - 1].state, 3);
    for (size_t i = n - 3; i < n; ++i)
        EXPECT_EQ (reports[i].progress, 1.0);

    // The name comes from the URL's last segment, which passes the naming rules tested in
    // FileNameTable.
    const auto expected = InstallerUpdate::updatesDirectory().getChildFile ("brennik-1.22.0.run");
    EXPECT_EQ (installer.targetFile, expected);
    // The "unused" script is never run. Its record is redirected to runsFile so that waitForRuns
    // reads the installer's log.
    RecordingProgram record (scratch, "unused");
    record.record = runsFile;
    ASSERT_TRUE (record.waitForRuns (1, patienceMs));
    // The pause gives a second, unwanted run time to append its line before the runs are counted.
    juce::Thread::sleep (100);
    const auto runs = record.runs();
    ASSERT_EQ (runs.size(), 1);
    EXPECT_EQ (runs[0]["argv"].getArray()->size(), 1); // the script's path, no arguments
    // argv[0] is the kept file's own path, so the installer ran from the updates folder and not
    // from a copy.
    EXPECT_EQ ((*runs[0]["argv"].getArray())[0].toString(), expected.getFullPathName());
    // A session id equal to the pid means that the installer was started in a session of its own.
    EXPECT_EQ ((int)runs[0]["sid"], (int)runs[0]["pid"]);

    struct stat info = {};
    ASSERT_EQ (::stat (expected.getFullPathName().toRawUTF8(), &info), 0);
    // Owner-only read, write and execute on the installer. The folder's check below expects the
    // same mode.
    EXPECT_EQ (info.st_mode & 07777, 0700u);
    ASSERT_EQ (::stat (InstallerUpdate::updatesDirectory().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0700u);

    // Taken out by the owner, the started file survives a later cancel.
    installer.targetFile = juce::File();
    // Cancel does not delete the file once targetFile no longer names it.
    installer.cancel();
    EXPECT_TRUE (expected.existsAsFile());
}

TEST_F (InstallerFixture, WithoutALengthEveryDownloadReportCarriesMinusOne)
{
    // "nolength" serves the body without an announced length, and a size of 0 gives no expected
    // length either.
    const auto sha = serveInstaller ("/releases/x.run", "nolength");
    InstallerUpdate installer (endpoints);
    const auto reports = runAttempt (installer, "/releases/x.run", sha, 0);
    RecordingProgram record (scratch, "unused");
    record.record = runsFile;
    // EXPECT rather than ASSERT, so that the progress checks still run if the installer was not
    // seen.
    EXPECT_TRUE (record.waitForRuns (1, patienceMs));
    ASSERT_GE (reports.size(), 5u);
    EXPECT_EQ (reports[0].progress, 0.0);
    for (size_t i = 1; i + 3 < reports.size(); ++i)
        EXPECT_EQ (reports[i].progress, -1.0);
    EXPECT_EQ (reports.back().state, 3);
}

TEST_F (InstallerFixture, FailuresLeaveNoFileAndRunNothing)
{
    const auto sha = serveInstaller ("/releases/good.run");
    const auto size = (juce::int64)installerText.getNumBytesAsUTF8();
    server.setRoute ("/releases/missing.run", LocalServer::route (404, "gone"));

    struct Case
    {
        const char* name;
        juce::String path, sha;
        juce::int64 bytes;
        juce::String message;
    };
    // A 404 ends as incomplete. A wrong or empty digest ends as a checksum failure. A manifest
    // size one byte off in either direction ends as incomplete. A URL outside /releases fails to
    // start at all.
    const Case cases[] = {
        {"404", "/releases/missing.run", sha, 0, InstallerUpdate::incomplete},
        {"wrong digest", "/releases/good.run", juce::String::repeatedString ("0", 64), size,
         InstallerUpdate::checksumFailed},
        {"empty digest", "/releases/good.run", "", size, InstallerUpdate::checksumFailed},
        {"longer than the manifest says", "/releases/good.run", sha, size - 1, InstallerUpdate::incomplete},
        {"shorter than the manifest says", "/releases/good.run", sha, size + 1, InstallerUpdate::incomplete},
        {"outside the releases", "/other/good.run", sha, size, InstallerUpdate::startFailed},
    };
    for (const auto& c : cases)
    {
        InstallerUpdate installer (endpoints);
        const auto reports = runAttempt (installer, c.path, c.sha, c.bytes);
        ASSERT_FALSE (reports.empty()) << c.name;
        // Each failure ends with state 4 and a message telling which kind of failure it was.
        EXPECT_EQ (reports.back().state, 4) << c.name;
        EXPECT_EQ (reports.back().message, c.message) << c.name;
        EXPECT_EQ (filesInUpdates().size(), 0) << c.name;
    }

    // Without a size from the manifest, an announced size over the limit is refused at once.
    server.setRoute ("/releases/huge.run", LocalServer::route (200, "x", "trickle"));
    InstallerUpdate installer (endpoints);
    // A manifest size of 0 leaves only the cap to limit the download.
    EXPECT_EQ (runAttempt (installer, "/releases/huge.run", sha, 0).back().message, InstallerUpdate::incomplete);
    EXPECT_EQ (filesInUpdates().size(), 0);
    // runsFile is created only by a run, so its absence shows that no attempt above ran the
    // installer.
    EXPECT_FALSE (runsFile.exists());
}

// A manifest's size may lower the cap but never raise it: an installer it says is larger than the cap fails
// like any download over it, even from a server that would send all of it.
TEST_F (InstallerFixture, AManifestSizeOverTheCapDoesNotRaiseIt)
{
    // 600 × 1024 × 1024 = 629,145,600 bytes. The ASSERT keeps the test meaningful only while this
    // really exceeds the cap.
    const auto claimed = (juce::int64)600 * 1024 * 1024;
    ASSERT_GT (claimed, InstallerUpdate::maxInstallerBytes);
    auto huge = LocalServer::route (200, "", "trickle");
    // These route settings are read by local_server.py's trickle mode and make it announce and
    // send a body of the claimed size.
    huge.getDynamicObject()->setProperty ("length", claimed);
    huge.getDynamicObject()->setProperty ("chunk", 8 * 1024 * 1024);
    huge.getDynamicObject()->setProperty ("hold", 170);
    server.setRoute ("/releases/huge.run", huge);

    InstallerUpdate installer (endpoints);
    // An all-zero digest would fail verification, but the expected message is incomplete. That
    // shows the download stops at the cap before any verification starts.
    const auto reports = runAttempt (installer, "/releases/huge.run", juce::String::repeatedString ("0", 64), claimed);
    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (reports.back().state, 4);
    EXPECT_EQ (reports.back().message, InstallerUpdate::incomplete);
    auto furthest = 0.0;
    auto verified = false;
    for (const auto& r : reports)
    {
        // Progress is a fraction of claimed, so furthest × claimed is the number of bytes the
        // installer reported reaching.
        furthest = std::max (furthest, r.progress);
        verified = verified || r.state == 1;
    }
    EXPECT_LE (furthest * (double)claimed, (double)InstallerUpdate::maxInstallerBytes);
    // No report of state 1 means that verification never began.
    EXPECT_FALSE (verified);
    EXPECT_EQ (filesInUpdates().size(), 0);
    EXPECT_FALSE (runsFile.exists());
}

TEST_F (InstallerFixture, CancelAndDestructionStopTheDownloadAndReportNothingMore)
{
    auto slow = LocalServer::route (200, "", "trickle");
    // 10,000,000 bytes in chunks of 2000 is 5000 chunks, which is enough to keep the download
    // going while it is stopped.
    slow.getDynamicObject()->setProperty ("length", 10000000);
    slow.getDynamicObject()->setProperty ("chunk", 2000);
    server.setRoute ("/releases/slow.run", slow);
    // The first pass stops the download with cancel() and the second by destroying the installer.
    for (const bool destroy : {false, true})
    {
        auto installer = std::make_unique<InstallerUpdate> (endpoints);
        std::vector<InstallerUpdate::Status> reports;
        installer->start (server.url ("/releases/slow.run"), juce::String::repeatedString ("0", 64), "1", 0,
                          [&reports] (InstallerUpdate::Status s) { reports.push_back (s); });
        // One entry in the updates folder shows that the download is under way and its partial
        // file exists.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return filesInUpdates().size() == 1; }, patienceMs));

        const auto before = reports.size();
        if (destroy)
            installer.reset();
        else
            installer->cancel();
        // The condition is never true, so this pumps for the full 200 ms and delivers any report
        // still queued.
        pumpMessagesUntil ([] { return false; }, 200);
        EXPECT_EQ (reports.size(), before);
        // Both kinds of stop remove the partial file.
        EXPECT_EQ (filesInUpdates().size(), 0);
        // The last logged event was recorded with "by" set to "client", meaning the client side
        // closed the connection.
        EXPECT_TRUE (server.waitFor ([] (const juce::Array<juce::var>& events)
                                     { return events.getLast()["by"].toString() == "client"; },
                                     patienceMs));
    }
}

TEST (InstallerUpdateRules, FileNameTable)
{
    struct Case
    {
        const char* url;
        const char* version;
        const char* name;
    };
    // The last path segment is used, without the query, when it is made only of letters, digits,
    // '_', '.' and '-' and is not "." or "..". Otherwise the name is
    // "Brennik-<version>-installer", or "Brennik-installer" when the version itself fails those
    // rules.
    const Case cases[] = {
        {"https://d.example/releases/brennik-1.22.0.run", "1.22.0", "brennik-1.22.0.run"},
        {"https://d.example/releases/a_b.C-9", "1", "a_b.C-9"},
        {"https://d.example/releases/x.run?token=1/2", "1", "x.run"},
        {"https://d.example/releases/", "1.22.0", "Brennik-1.22.0-installer"},
        {"https://d.example/releases/..", "1.22.0", "Brennik-1.22.0-installer"},
        {"https://d.example/releases/.", "1.22.0", "Brennik-1.22.0-installer"},
        {"https://d.example/releases/a%2F..", "1.22.0", "Brennik-1.22.0-installer"},
        {"https://d.example/releases/a b", "1.22.0", "Brennik-1.22.0-installer"},
        {"https://d.example/releases/$(x)", "1.22.0", "Brennik-1.22.0-installer"},
        {"https://d.example/releases/", "../../x", "Brennik-installer"},
        {"https://d.example/releases/", "1 2", "Brennik-installer"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (InstallerUpdate::installerFileName (c.url, c.version), juce::String (c.name)) << c.url;
}

TEST (InstallerUpdateRules, UpdatesFolderFollowsTheCacheRuleAndIsPrivate)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto cache = home.getChildFile ("xdg-cache");

    ::setenv ("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);
    // An absolute XDG_CACHE_HOME is used as the cache root. A relative one is ignored, like an
    // unset one, in favour of ~/.cache.
    EXPECT_EQ (InstallerUpdate::updatesDirectory(), cache.getChildFile ("Brennik/Updates"));
    ::setenv ("XDG_CACHE_HOME", "relative/cache", 1);
    EXPECT_EQ (InstallerUpdate::updatesDirectory(), home.getChildFile (".cache/Brennik/Updates"));
    ::unsetenv ("XDG_CACHE_HOME");
    const auto updates = InstallerUpdate::updatesDirectory();
    EXPECT_EQ (updates, home.getChildFile (".cache/Brennik/Updates"));

    // Refused: a link, a file, and a folder others may enter is closed to them first.
    updates.deleteRecursively();
    cache.createDirectory();
    // This makes the updates path a symbolic link to the cache folder, which updatesDirectory()
    // refuses by returning an empty File.
    cache.createSymbolicLink (updates, true);
    EXPECT_EQ (InstallerUpdate::updatesDirectory(), juce::File());
    updates.deleteFile();
    // A regular file at the updates path is refused as well.
    updates.replaceWithText ("x");
    EXPECT_EQ (InstallerUpdate::updatesDirectory(), juce::File());
    updates.deleteFile();
    updates.createDirectory();
    ::chmod (updates.getFullPathName().toRawUTF8(), 0777);
    EXPECT_EQ (InstallerUpdate::updatesDirectory(), updates);
    struct stat info = {};
    ::stat (updates.getFullPathName().toRawUTF8(), &info);
    EXPECT_EQ (info.st_mode & 07777, 0700u);
    cache.deleteRecursively();
}

TEST (InstallerUpdateRules, ALinkedCacheFolderIsRefused)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto cache = home.getChildFile ("xdg-cache-linked");
    const auto elsewhere = home.getChildFile ("xdg-cache-elsewhere");
    cache.createDirectory();
    elsewhere.createDirectory();
    // Cache/Brennik is a link to another folder, so the path to Updates passes through a link.
    ASSERT_TRUE (elsewhere.createSymbolicLink (cache.getChildFile ("Brennik"), true));

    ::setenv ("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (InstallerUpdate::updatesDirectory(), juce::File());
    ::unsetenv ("XDG_CACHE_HOME");
    // The refusal happens before anything is created through the link.
    EXPECT_FALSE (elsewhere.getChildFile ("Updates").exists());

    cache.deleteRecursively();
    elsewhere.deleteRecursively();
}

TEST (InstallerUpdateRules, PluginsDoNotCloseForInstall)
{
    // This build expects the host never to be closed to let the installer run.
    EXPECT_FALSE (InstallerUpdate::canCloseForInstall());
}

// The digest of a large download asks for a stop at every read, and a stop ends it with no digest.
TEST (InstallerUpdateRules, DigestStopsAtTheFirstReadAfterAStop)
{
    const auto folder = freshTempFolder ("brennik-digest-test");
    const auto file = folder.getChildFile ("big.run");
    juce::MemoryBlock data (4 * 1024 * 1024);
    // A fixed seed, so that every run hashes the same 4 MiB.
    juce::Random (7).fillBitsRandomly (data.getData(), data.getSize());
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));

    int asked = 0;
    // The stop check says stop at its first call, so the result is empty and the check is not
    // called again.
    EXPECT_EQ (InstallerUpdate::sha256OfFile (file, [&asked] { return ++asked > 0; }), "");
    EXPECT_EQ (asked, 1) << "not asked again after the stop";

    asked = 0;
    // A stop on the 1000th call gives an empty result with exactly 1000 calls, so no read follows
    // the stop.
    EXPECT_EQ (InstallerUpdate::sha256OfFile (file, [&asked] { return ++asked >= 1000; }), "");
    EXPECT_EQ (asked, 1000);

    asked = 0;
    EXPECT_EQ (InstallerUpdate::sha256OfFile (file, [&asked] { return ++asked < 0; }),
               juce::SHA256 (data).toHexString());
    // 4,194,304 / 64 = 65,536, so the check is called more than once per 64 bytes hashed.
    EXPECT_GT (asked, (int)(data.getSize() / 64)) << "asked before every read of the hash";
    // The overload without a stop check hashes the whole file.
    EXPECT_EQ (InstallerUpdate::sha256OfFile (file), juce::SHA256 (data).toHexString());
    folder.deleteRecursively();
}
