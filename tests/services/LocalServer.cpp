/*
 * Runs local_server.py under python3 as a child process for one test and talks to it through
 * files. setRoute rewrites a routes JSON file that the script reads, and events(), requests() and
 * waitFor() reread the JSON-lines log it writes on every call. The constructor takes the port from
 * the child's first output line, and isRunning() holds only when a positive port was read. The
 * destructor closes the child's stdin, waits about two seconds for it to exit, then kills it and
 * removes the folder. The file also holds free helpers for temporary folders, JSON-lines files,
 * message pumping and logged requests.
 */
#include "services/LocalServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// How long the server may take to start before a test gives up on it: a stuck interpreter, not a
// slow one.
constexpr int serverStartBoundMs = 300000;
} // namespace

namespace juce
{
// Declared here so that pumpMessagesUntil can dispatch JUCE messages one at a time.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

LocalServer::LocalServer (const juce::String& bindAddress)
    : folder (freshTempFolder ("brennik-server"))
    , host (bindAddress)
{
    const auto dir = folder;
    dir.createDirectory();
    routesFile = dir.getChildFile ("routes.json");
    logFile = dir.getChildFile ("log.jsonl");
    // The script gets a valid, empty route table before any setRoute.
    routesFile.replaceWithText ("{}");

    int out[2], in[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child. Only the ends duplicated onto 0 and
    // 1 reach it. On failure the port stays 0 and isRunning() is false.
    if (::pipe2 (out, O_CLOEXEC) != 0 || ::pipe2 (in, O_CLOEXEC) != 0)
        return;

    const juce::String script = juce::String (BRENNIK_SOURCE_DIR) + "/tests/services/local_server.py";
    // storage owns the strings, so the char* pointers in argv stay valid until the spawn.
    std::vector<std::string> storage{"python3",    script.toStdString(),
                                     "--bind",     host.toStdString(),
                                     "--routes",   routesFile.getFullPathName().toStdString(),
                                     "--log",      logFile.getFullPathName().toStdString(),
                                     "--lifetime", "3600"};
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    // posix_spawnp needs a null-terminated argument list.
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, in[0], 0);
    posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
    // posix_spawnp searches PATH for python3.
    const int rc = ::posix_spawnp (&child, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (in[0]);
    ::close (out[1]);
    stdinFd = in[1];
    if (rc != 0)
    {
        // A child of 0 tells the destructor that there is nothing to wait for.
        child = 0;
        ::close (out[0]);
        return;
    }

    // The port line comes once the interpreter has started, which takes as long as the machine
    // makes it: wait for the line or for the server's end (its output closes), within a bound
    // for a stuck interpreter only.
    char line[32] = {};
    size_t got = 0;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)serverStartBoundMs;
    pollfd p{out[0], POLLIN, 0};
    // Reads one byte at a time until a newline, end of file, 31 bytes or the deadline, leaving
    // room for the terminating zero.
    for (auto now = juce::Time::getMillisecondCounter(); got < sizeof (line) - 1 && now < end;
         now = juce::Time::getMillisecondCounter())
    {
        // end - now is the time left, so a single poll never waits past the bound.
        const auto ready = ::poll (&p, 1, static_cast<int> (end - now));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        const auto n = ::read (out[0], line + got, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 is end of file, meaning the server ended before finishing its line.
        if (n <= 0 || line[got] == '\n')
            break;
        ++got;
    }
    ::close (out[0]);
    // Text that is not a number parses as 0, which leaves isRunning() false.
    port = juce::String (line).trim().getIntValue();
}

LocalServer::~LocalServer()
{
    if (stdinFd >= 0)
        ::close (stdinFd);
    if (child > 0)
    {
        bool ended = false;
        // 200 checks 10 ms apart, about two seconds.
        for (int i = 0; i < 200 && !ended; ++i)
        {
            ended = ::waitpid (child, nullptr, WNOHANG) == child;
            if (!ended)
                juce::Thread::sleep (10);
        }
        if (!ended)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
        }
    }
    folder.deleteRecursively();
}

juce::String LocalServer::url (const juce::String& path) const
{
    return "http://" + host + ":" + juce::String (port) + path;
}

void LocalServer::setRoute (const juce::String& path, const juce::var& route)
{
    // Every route so far is kept, and the whole table is rewritten on each call.
    routes->setProperty (path, route);
    const auto tmp = routesFile.getSiblingFile ("routes.tmp");
    // The table is written to a temporary file and renamed over routes.json, so the script never
    // reads a half-written table.
    tmp.replaceWithText (juce::JSON::toString (juce::var (routes.get())));
    tmp.moveFileTo (routesFile);
}

juce::File freshTempFolder (const juce::String& stem)
{
    std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile (stem + "-XXXXXX")
                              .getFullPathName()
                              .toStdString();
    // mkdtemp replaces the XXXXXX and creates the folder with mode 0700. On failure an empty File
    // is returned.
    return ::mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
}

juce::Array<juce::var> readJsonLines (const juce::File& file)
{
    juce::Array<juce::var> result;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    for (const auto& line : lines)
        if (line.endsWithChar ('}'))
            result.add (juce::JSON::parse (line));
    return result;
}

juce::Array<juce::var> LocalServer::events() const
{
    return readJsonLines (logFile);
}

juce::Array<juce::var> LocalServer::requests() const
{
    juce::Array<juce::var> result;
    for (const auto& e : events())
        if (e["event"].toString() == "request")
            result.add (e);
    return result;
}

bool LocalServer::waitFor (const std::function<bool (const juce::Array<juce::var>&)>& test, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    for (;;)
    {
        // The test is tried at least once, even with a timeout of 0.
        if (test (events()))
            return true;
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (10);
    }
}

juce::var LocalServer::route (int status, const juce::String& body, const juce::String& mode)
{
    auto* r = new juce::DynamicObject();
    r->setProperty ("status", status);
    // The body is sent as hex of its UTF-8 bytes, so any bytes survive the JSON file.
    r->setProperty ("body_hex", juce::String::toHexString (body.toRawUTF8(), (int)body.getNumBytesAsUTF8(), 0));
    r->setProperty ("mode", mode);
    return juce::var (r);
}

bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // When no message is pending, a 2 ms sleep keeps the loop from spinning.
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    return true;
}

juce::String headerOf (const juce::var& request, const juce::String& name)
{
    // Headers are logged as [name, value] pairs, and the first name that matches ignoring case
    // wins.
    if (auto* headers = request["headers"].getArray())
        for (const auto& pair : *headers)
            if (pair[0].toString().equalsIgnoreCase (name))
                return pair[1].toString();
    return {};
}

juce::MemoryBlock bodyOf (const juce::var& request)
{
    juce::MemoryBlock block;
    block.loadFromHexString (request["body_hex"].toString());
    return block;
}
