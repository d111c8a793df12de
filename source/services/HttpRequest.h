#pragma once

#include "services/ServiceEndpoints.h"

#include <atomic>
#include <memory>

namespace vesk
{
/** One bounded HTTP request, run on the calling worker thread: http or https only, no redirects followed,
    a connection time-out and a limit on the whole request after which it is aborted. Any other thread may
    cancel it at any time; a cancelled request stays cancelled, so every later call fails at once. */
class HttpRequest
{
public:
    HttpRequest();
    ~HttpRequest();

    /** Sends the request (a POST when postBody is not empty, else a GET) and waits for the response's status.
        Returns false when no response arrived: refused, timed out, cancelled, or not an http(s) address. */
    bool open (const juce::String& address, const ServiceEndpoints& limits, const juce::String& extraHeaders = {},
               const juce::String& postBody = {});

    /** The response's status code, valid after a successful open. */
    int status() const { return statusCode; }

    /** The length the server announced, or -1 when it gave none. */
    juce::int64 announcedLength() const { return totalLength; }

    /** Reads up to maxBytes of the body: the number read, 0 at its end, -1 once the request failed (cut off,
        cancelled or over its time limit). */
    int read (void* dest, int maxBytes);

    /** Reads the whole body when it is at most maxBytes long; false when it is longer or the request failed. */
    bool readAll (juce::MemoryBlock& body, size_t maxBytes);

    /** Ends the request and closes its connection. */
    void close();

    /** Any thread: aborts the request now and every later one. */
    void cancel();

    bool isCancelled() const { return cancelled.load(); }

private:
    class Deadline;

    void abortStream();

    juce::CriticalSection streamLock;
    std::unique_ptr<juce::WebInputStream> stream;
    std::unique_ptr<Deadline> deadline;
    std::atomic<bool> cancelled{false};
    int statusCode = 0;
    juce::int64 totalLength = -1;

    JUCE_DECLARE_NON_COPYABLE (HttpRequest)
};
} // namespace vesk
