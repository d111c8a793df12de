/*
 * Tests the crash-report service against a real folder and a local HTTP server. It covers which
 * files count as pending, how a report is read and cut, the JSON body and when an upload deletes
 * its file. It also checks that symbolic links, hard links and fifos are never read or sent, and
 * that the decline choice is stored. CrashFolder empties the crash directory when it is built and
 * when it is destroyed. Uploads run on background workers, so tests pump messages until a file
 * vanishes, the server logs enough entries or no worker is busy.
 */
#include <gtest/gtest.h>

#include "services/BackgroundServices.h"
#include "services/CrashReports.h"
#include "services/ServiceTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct CrashFolder
{
    CrashFolder()
    {
        // dir already holds crashDirectory() from its member initialiser, so any leftover contents
        // are removed before the test starts.
        dir.deleteRecursively();
        dir = vesk::crash::crashDirectory();
    }
    // Removes the folder with everything in it; the sibling secret files lie outside it and are
    // deleted by their own tests.
    ~CrashFolder() { dir.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = dir.getChildFile (name);
        f.replaceWithText (text);
        return f;
    }

    juce::File dir = vesk::crash::crashDirectory();
};

bool appearsGone (const juce::File& f, int timeoutMs)
{
    // True once the file no longer exists, polling while messages are pumped, or false after
    // timeoutMs.
    return pumpMessagesUntil ([&f] { return !f.exists(); }, timeoutMs);
}

// Whether every upload worker has finished within the wait. A worker posts before it ends and the
// server logs a request before it answers, so once this is true every request made is in the log.
bool uploadsFinish()
{
    return pumpMessagesUntil ([] { return vesk::BackgroundServices::getInstance()->busyWorkers() == 0; }, patienceMs);
}
} // namespace

TEST (CrashReports, PendingReportsAreRegularCrashFilesOldestFirst)
{
    CrashFolder folder;
    const auto newer = folder.write ("crash-20270101-000000.txt", "b");
    // The older report is written second, so an order that merely followed creation time would
    // fail.
    const auto older = folder.write ("crash-20261231-235959.txt", "a");
    folder.write ("notes.txt", "n");
    // The folder, the symbolic link and the fifo all carry crash-style .txt names, as do both
    // reports, yet only the two regular files must be listed; notes.txt lacks the crash- prefix.
    folder.dir.getChildFile ("crash-folder.txt").createDirectory();
    older.createSymbolicLink (folder.dir.getChildFile ("crash-link.txt"), true);
    ::mkfifo (folder.dir.getChildFile ("crash-fifo.txt").getFullPathName().toRawUTF8(), 0600);

    // Only the two regular crash files, older first.
    EXPECT_EQ (vesk::crash::pendingReports(), (juce::Array<juce::File>{older, newer}));
    EXPECT_TRUE (folder.dir.getFullPathName().endsWith ("/Brennik/Crashes"));
}

TEST (CrashReports, BodyIsCutToItsFirst65536Characters)
{
    CrashFolder folder;
    struct Case
    {
        juce::String text;
        int expectedLength;
    };
    // Length counts characters, not bytes: 70000 two-byte "é" characters are still cut to 65536,
    // and a 400 KiB file is cut the same way.
    const Case cases[] = {
        {"", 0},
        {juce::String::repeatedString ("a", 65535), 65535},
        {juce::String::repeatedString ("a", 65536), 65536},
        {juce::String::repeatedString ("a", 70000), 65536},
        {juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 70000), 65536},
        {juce::String::repeatedString ("a", 400 * 1024), 65536},
    };
    for (const auto& c : cases)
    {
        const auto f = folder.write ("crash-1.txt", c.text);
        const auto text = vesk::crash::readReport (f);
        ASSERT_TRUE (text.has_value());
        EXPECT_EQ (text->length(), c.expectedLength);
        // The cut keeps the beginning of the file.
        EXPECT_TRUE (c.text.startsWith (*text));

        // The body carries the report, the version and the operating system's name as JSON fields.
        const auto body = juce::JSON::parse (vesk::crash::reportBody (*text, "1.21.0"));
        EXPECT_EQ (body["report"].toString(), *text);
        EXPECT_EQ (body["version"].toString(), "1.21.0");
        EXPECT_EQ (body["os"].toString(), juce::SystemStats::getOperatingSystemName());
    }
    // A newline in the report is escaped, so the body holds no raw line break.
    EXPECT_TRUE (vesk::crash::reportBody ("x\ny", "1").containsChar ('\n') == false);
}

TEST (CrashReports, UploadDeletesOnlyAfterA2xxAnswer)
{
    CrashFolder folder;
    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    const auto endpoints = endpointsAt (server);

    // With a 200 answer the file is deleted, and the logged request carries the report cut to
    // 65536 characters.
    server.setRoute ("/crash", LocalServer::route (200, "thanks"));
    const auto sent = folder.write ("crash-20260101-000000.txt", juce::String::repeatedString ("z", 70000));
    vesk::crash::sendReportAsync (sent, "1.21.0", endpoints);
    EXPECT_TRUE (appearsGone (sent, patienceMs));

    const auto request = server.requests()[0];
    EXPECT_EQ (request["method"].toString(), "POST");
    EXPECT_EQ (headerOf (request, "Content-Type"), "application/json");
    EXPECT_EQ (headerOf (request, "User-Agent"), "brennik-crash/1.0");
    EXPECT_EQ (juce::JSON::parse (bodyOf (request).toString())["report"].toString().length(), 65536);

    server.setRoute ("/crash", LocalServer::route (500, "no"));
    const auto refusedByServer = folder.write ("crash-20260101-000001.txt", "kept");
    vesk::crash::sendReportAsync (refusedByServer, "1.21.0", endpoints);
    // Waits until the server has logged a second entry, so the request that got 500 has arrived.
    ASSERT_TRUE (server.waitFor ([] (const juce::Array<juce::var>& e) { return e.size() == 2; }, patienceMs));

    auto unreachable = endpoints;
    // An endpoint the test treats as unreachable, so this upload never gets an answer.
    unreachable.crashUrl = "http://127.0.0.1:9/crash";
    const auto notSent = folder.write ("crash-20260101-000002.txt", "kept too");
    vesk::crash::sendReportAsync (notSent, "1.21.0", unreachable);

    // Once every worker has finished, the refused file and the unsent file both remain, and they
    // are the only two pending.
    ASSERT_TRUE (uploadsFinish());
    EXPECT_TRUE (refusedByServer.existsAsFile());
    EXPECT_TRUE (notSent.existsAsFile());
    EXPECT_EQ (vesk::crash::pendingReports().size(), 2);
}

TEST (CrashReports, LinksAndFifosAreNeverRead)
{
    CrashFolder folder;
    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    server.setRoute ("/crash", LocalServer::route (200, ""));

    // The secret lies beside the crash folder, not in it, so it is deleted by hand at the end.
    const auto secret = folder.dir.getSiblingFile ("secret.txt");
    secret.replaceWithText ("private");
    const auto link = folder.dir.getChildFile ("crash-20260101-000000.txt");
    secret.createSymbolicLink (link, true);
    const auto fifo = folder.dir.getChildFile ("crash-20260101-000001.txt");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_FALSE (vesk::crash::readReport (link).has_value());
    EXPECT_FALSE (vesk::crash::readReport (fifo).has_value());

    vesk::crash::sendReportAsync (link, "1.21.0", endpointsAt (server));
    vesk::crash::sendReportAsync (fifo, "1.21.0", endpointsAt (server));
    ASSERT_TRUE (uploadsFinish());
    // Neither upload reached the server, and the link itself is left in place.
    EXPECT_EQ (server.events().size(), 0);
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (secret.existsAsFile());
    secret.deleteFile();
}

TEST (CrashReports, HardLinkedFilesAreNeverRead)
{
    CrashFolder folder;
    LocalServer server;
    ASSERT_TRUE (server.isRunning());
    server.setRoute ("/crash", LocalServer::route (200, ""));

    // A second name for a file elsewhere (on the same file system, as a hard link must be).
    const auto secret = folder.dir.getSiblingFile ("hard-secret.txt");
    secret.replaceWithText ("private");
    const auto link = folder.dir.getChildFile ("crash-20260101-000000.txt");
    // ::link returns 0 on success; afterwards the crash-named entry and the secret are two names
    // for one file.
    ASSERT_EQ (::link (secret.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto real = folder.write ("crash-20260101-000001.txt", "a real report");

    // The hard-linked name is left out of the pending list while the real report is listed.
    EXPECT_EQ (vesk::crash::pendingReports(), juce::Array<juce::File> ({real}));
    EXPECT_FALSE (vesk::crash::readReport (link).has_value());

    vesk::crash::sendReportAsync (link, "1.21.0", endpointsAt (server));
    ASSERT_TRUE (uploadsFinish());
    EXPECT_EQ (server.events().size(), 0);
    // The refused upload does not delete the linked name.
    EXPECT_TRUE (link.existsAsFile());
    secret.deleteFile();
}

TEST (CrashReports, NeverSendChoiceIsStored)
{
    // Starts from no stored choice and sets the value back to false before the test ends.
    EXPECT_FALSE (vesk::crash::sendingDeclined());
    vesk::crash::setSendingDeclined (true);
    EXPECT_TRUE (vesk::crash::sendingDeclined());
    vesk::crash::setSendingDeclined (false);
    EXPECT_FALSE (vesk::crash::sendingDeclined());
}
