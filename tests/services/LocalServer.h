#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <sys/types.h>

// A real HTTP server on a loopback address (local_server.py), started for one test: it serves the routes
// the test sets and logs every request it receives.
class LocalServer
{
public:
    explicit LocalServer (const juce::String& bindAddress = "127.0.0.1");
    ~LocalServer();

    bool isRunning() const { return port > 0; }

    juce::String url (const juce::String& path) const;

    // route: {"status", "body" | "body_hex" | "body_file", "headers", "mode", "hold"}; see local_server.py.
    void setRoute (const juce::String& path, const juce::var& route);

    // Every logged event, oldest first: {"event": "request" | "closed", ...}.
    juce::Array<juce::var> events() const;
    juce::Array<juce::var> requests() const;

    // The JSON-lines file the server logs to, for a child process that needs to watch it.
    juce::File logPath() const { return logFile; }

    // Polls the log until test is true or timeoutMs passed.
    bool waitFor (const std::function<bool (const juce::Array<juce::var>&)>& test, int timeoutMs) const;

    static juce::var route (int status, const juce::String& body, const juce::String& mode = "normal");

private:
    juce::File folder;
    juce::File routesFile, logFile;
    juce::String host;
    juce::DynamicObject::Ptr routes{new juce::DynamicObject()};
    pid_t child = 0;
    int stdinFd = -1;
    int port = 0;
};

// How long a test waits for the server, a background thread or a started program to get
// somewhere: a bound for a loaded machine, not an expected delay.
constexpr int patienceMs = 180000;

// Runs the message loop until done() is true or timeoutMs passed; returns done().
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs);

// A new folder in the temporary directory that no other test process can be handed, created.
juce::File freshTempFolder (const juce::String& stem);

// Each line of a JSON-lines file, parsed.
juce::Array<juce::var> readJsonLines (const juce::File& file);

// The header of a logged request, case-insensitively; empty when absent.
juce::String headerOf (const juce::var& request, const juce::String& name);

// The body of a logged request.
juce::MemoryBlock bodyOf (const juce::var& request);
